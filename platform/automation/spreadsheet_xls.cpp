// The "Excel.Application" stand-in: the object-model subset the plug-in calls, over .xls files
// read with FreeXL in the reader process qev_xls_reader. Workbooks are only read, never written.
#include "platform/automation/automation_server.h"
#include "platform/automation/dispatch_ids.h"
#include "platform/automation/handover.h"
#include "platform/system/system.h"

#include <freexl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <sstream>
#include <unordered_map>

namespace automation {
namespace {

std::atomic<bool> serverAvailable{true};

using namespace excel_dispid;

constexpr int kMaxRows = 65536;     // the .xls format's sheet size
constexpr int kMaxColumns = 256;

std::wstring Hex(DispId id) {
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"0x%lX", static_cast<unsigned long>(id));
    return buffer;
}

bool Fail(std::wstring& error, const std::wstring& why) { error = why; return false; }
bool NoMember(std::wstring& error, const wchar_t* object, DispId id) {
    return Fail(error, std::wstring(L"unknown member ") + Hex(id) + L" of " + object);
}

std::wstring FreeXlReason(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return L"the file cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY: return L"out of memory";
    case FREEXL_INVALID_CFBF_HEADER: case FREEXL_CFBF_INVALID_SIGNATURE: return L"not an .xls workbook";
    case FREEXL_CRAFTED_FILE: return L"the file is severely damaged";
    case FREEXL_UNSUPPORTED_CHARSET: case FREEXL_INVALID_CHARACTER: return L"text in an unreadable character set";
    default: return L"the workbook is damaged (FreeXL error " + std::to_wstring(code) + L")";
    }
}

bool IsWholeNumber(const Variant& v, long long& n) {
    if (v.type == VariantType::I2 || v.type == VariantType::I4) { n = v.integer; return true; }
    if (v.type == VariantType::R8 && v.real >= -1e15 && v.real <= 1e15 &&
        v.real == static_cast<double>(static_cast<long long>(v.real))) {
        n = static_cast<long long>(v.real);
        return true;
    }
    return false;
}

// One cell as the reader gave it: a number, or a text (dates and times come as text too).
struct Cell {
    bool isText = false;
    double number = 0;
    std::wstring text;
};

// One open workbook, read whole when it was opened; nothing refers to the file afterwards.
struct Book {
    std::wstring path;
    std::vector<std::wstring> sheetNames;
    std::vector<std::unordered_map<std::uint32_t, Cell>> cells;   // per sheet, key row * 256 + column
    int activeSheet = 0;   // 0-based
};
using BookPtr = std::shared_ptr<Book>;

std::uint32_t CellKey(unsigned long row, unsigned long column) {
    return static_cast<std::uint32_t>(row * kMaxColumns + column);
}

struct AppState {
    bool visible = false;
    bool userControl = false;
    bool quit = false;
    std::vector<BookPtr> books;
};
using AppPtr = std::shared_ptr<AppState>;

bool Quitted(const AppPtr& app, std::wstring& error) {
    return app->quit && !Fail(error, L"the application has quit");
}

// A1-style address of one cell: column letters A..IV, row 1..65536, letters in either case.
bool ParseAddress(const std::wstring& text, int& row, int& column) {
    std::size_t i = 0;
    column = 0;
    while (i < text.size() && std::iswalpha(static_cast<wint_t>(text[i])) && i < 3) {
        const wchar_t c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[i])));
        if (c < L'A' || c > L'Z') return false;
        column = column * 26 + (c - L'A' + 1);
        ++i;
    }
    if (i == 0 || column > kMaxColumns || i == text.size()) return false;
    row = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        row = row * 10 + (text[i] - L'0');
        if (row > kMaxRows) return false;
    }
    return row >= 1;
}

class RangeObject : public DispatchObject {
public:
    RangeObject(AppPtr app, BookPtr book, int sheet, int row, int column)
        : app_(std::move(app)), book_(std::move(book)), sheet_(sheet), row_(row), column_(column) {}
    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>&, Variant& result,
                std::wstring& error) override {
        if (Quitted(app_, error)) return false;
        if (id != kValue2 || kind != InvokeKind::PropertyGet) return NoMember(error, L"Range", id);
        result = Read();
        return true;
    }

private:
    Variant Read() const {
        const auto& sheet = book_->cells[static_cast<std::size_t>(sheet_)];
        const auto found = sheet.find(CellKey(static_cast<unsigned long>(row_ - 1), static_cast<unsigned long>(column_ - 1)));
        if (found == sheet.end()) return Variant();
        return found->second.isText ? Variant::Text(found->second.text) : Variant::R8(found->second.number);
    }
    AppPtr app_;
    BookPtr book_;
    int sheet_, row_, column_;
};

class WorksheetObject : public DispatchObject {
public:
    WorksheetObject(AppPtr app, BookPtr book, int sheet) : app_(std::move(app)), book_(std::move(book)), sheet_(sheet) {}
    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>& args, Variant& result,
                std::wstring& error) override {
        if (Quitted(app_, error)) return false;
        if (id == kName && kind == InvokeKind::PropertyGet) {
            result = Variant::Text(book_->sheetNames[static_cast<std::size_t>(sheet_)]);
            return true;
        }
        if (id == kActivate && kind == InvokeKind::Method) {
            book_->activeSheet = sheet_;
            return true;
        }
        if (id == kRange && kind == InvokeKind::PropertyGet) return Range(args, result, error);
        return NoMember(error, L"Worksheet", id);
    }

private:
    bool Range(const std::vector<Variant>& args, Variant& result, std::wstring& error) {
        if (args.empty() || args.size() > 2 || args[0].type != VariantType::Text)
            return Fail(error, L"Range wants one or two cell addresses as text");
        int row = 0, column = 0;
        if (!ParseAddress(args[0].text, row, column)) return Fail(error, L"not a cell address: " + args[0].text);
        if (args.size() == 2 && args[1].type != VariantType::Error) {
            int row2 = 0, column2 = 0;
            if (args[1].type != VariantType::Text || !ParseAddress(args[1].text, row2, column2))
                return Fail(error, L"not a cell address as the range's second corner");
            if (row2 != row || column2 != column) return Fail(error, L"only one-cell ranges can be read");
        }
        result = Variant::Dispatch(std::make_shared<RangeObject>(app_, book_, sheet_, row, column));
        return true;
    }
    AppPtr app_;
    BookPtr book_;
    int sheet_;
};

class WorksheetsObject : public DispatchObject {
public:
    WorksheetsObject(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>& args, Variant& result,
                std::wstring& error) override {
        if (Quitted(app_, error)) return false;
        const long long count = static_cast<long long>(book_->sheetNames.size());
        if (id == kCount && kind == InvokeKind::PropertyGet) {
            result = Variant::I4(static_cast<std::int32_t>(count));
            return true;
        }
        if (id == kItem && kind == InvokeKind::PropertyGet) {
            long long n = 0;
            if (args.size() != 1 || !IsWholeNumber(args[0], n)) return Fail(error, L"Item wants a sheet number");
            if (n < 1 || n > count) return Fail(error, L"no worksheet number " + std::to_wstring(n));
            result = Variant::Dispatch(std::make_shared<WorksheetObject>(app_, book_, static_cast<int>(n - 1)));
            return true;
        }
        return NoMember(error, L"Worksheets", id);
    }

private:
    AppPtr app_;
    BookPtr book_;
};

class WorkbookObject : public DispatchObject {
public:
    WorkbookObject(AppPtr app, BookPtr book) : app_(std::move(app)), book_(std::move(book)) {}
    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>&, Variant& result,
                std::wstring& error) override {
        if (Quitted(app_, error)) return false;
        if (id != kWorksheets || kind != InvokeKind::PropertyGet) return NoMember(error, L"Workbook", id);
        result = Variant::Dispatch(std::make_shared<WorksheetsObject>(app_, book_));
        return true;
    }

private:
    AppPtr app_;
    BookPtr book_;
};

std::wstring ReaderVerdict(const std::string& code) {
    if (code == "password") return L"it is password protected";
    if (code == "sheetname") return L"its sheet list is damaged";
    char* end = nullptr;
    const long n = std::strtol(code.c_str(), &end, 10);
    return end != code.c_str() && *end == 0 ? FreeXlReason(static_cast<int>(n)) : L"the workbook is damaged";
}

bool FromHex(const std::string& hex, std::string& out) {
    out.clear();
    if (hex == "-") return true;
    if (hex.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Parses the reader's lines; anything short of its closing line means the reader did not finish.
bool ParseReaderOutput(const std::string& output, Book& book, std::string& verdict) {
    std::istringstream lines(output);
    std::string line;
    bool started = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "error") { words >> verdict; return false; }
        if (word == "QEVXLS") { started = true; continue; }
        if (!started) break;
        if (word == "end") return true;
        if (word == "sheet") {
            std::string hex, name;
            if (!(words >> hex) || !FromHex(hex, name)) break;
            book.sheetNames.push_back(platform::FromUtf8(name));
            book.cells.emplace_back();
            continue;
        }
        if (word != "cell") break;
        unsigned long sheet = 0, row = 0, column = 0;
        std::string kind, value;
        if (!(words >> sheet >> row >> column >> kind >> value) || sheet + 1 != book.cells.size() ||
            row >= static_cast<unsigned long>(kMaxRows) || column >= static_cast<unsigned long>(kMaxColumns))
            break;
        Cell cell;
        if (kind == "n") {
            char* end = nullptr;
            cell.number = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != 0) break;
        } else if (kind == "t") {
            std::string text;
            if (!FromHex(value, text)) break;
            cell.isText = true;
            cell.text = platform::FromUtf8(text);
        } else {
            break;
        }
        book.cells[sheet][CellKey(row, column)] = std::move(cell);
    }
    verdict = "stopped";
    return false;
}

// Reads the whole workbook in the reader process; null with a reason when it is no readable .xls.
BookPtr OpenBook(const std::wstring& path, std::wstring& error) {
    const std::wstring failed = L"cannot open the workbook " + path + L": ";
    std::string output;
    std::wstring why;
    if (!RunWorkbookReader(path, output, why)) {
        error = failed + why;
        return nullptr;
    }
    auto book = std::make_shared<Book>();
    book->path = path;
    std::string verdict;
    if (!ParseReaderOutput(output, *book, verdict)) {
        error = failed + (verdict == "stopped" ? std::wstring(L"the workbook is damaged (its reader stopped)")
                                               : ReaderVerdict(verdict));
        return nullptr;
    }
    return book;
}

class WorkbooksObject : public DispatchObject {
public:
    explicit WorkbooksObject(AppPtr app) : app_(std::move(app)) {}
    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>& args, Variant& result,
                std::wstring& error) override {
        if (Quitted(app_, error)) return false;
        if (id == kOpen && kind == InvokeKind::Method) {
            // The file name, then the application's 14 optional parameters; reading ignores them.
            if (args.empty() || args.size() > 15 || args[0].type != VariantType::Text)
                return Fail(error, L"Open wants a file name and at most 14 options");
            BookPtr book = OpenBook(args[0].text, error);
            if (!book) return false;
            app_->books.push_back(book);
            result = Variant::Dispatch(std::make_shared<WorkbookObject>(app_, book));
            return true;
        }
        if (id == kDefaultMember && kind == InvokeKind::PropertyGet) {
            long long n = 0;
            if (args.size() != 1 || !IsWholeNumber(args[0], n)) return Fail(error, L"Workbooks wants a workbook number");
            if (n < 1 || n > static_cast<long long>(app_->books.size()))
                return Fail(error, L"no open workbook number " + std::to_wstring(n));
            result = Variant::Dispatch(std::make_shared<WorkbookObject>(app_, app_->books[static_cast<std::size_t>(n - 1)]));
            return true;
        }
        return NoMember(error, L"Workbooks", id);
    }

private:
    AppPtr app_;
};

class ApplicationObject : public DispatchObject {
public:
    ApplicationObject() : app_(std::make_shared<AppState>()) {}
    // Released while visible and the user's: the application goes on for the user, so say where.
    ~ApplicationObject() override {
        if (app_->quit || !app_->visible || !app_->userControl) return;
        HandOverToUser(app_->books.empty() ? std::wstring() : app_->books.back()->path);
    }
    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>& args, Variant& result,
                std::wstring& error) override {
        if (Quitted(app_, error)) return false;
        if (id == kWorkbooks && kind == InvokeKind::PropertyGet) {
            result = Variant::Dispatch(std::make_shared<WorkbooksObject>(app_));
            return true;
        }
        if ((id == kVisible || id == kUserControl) && kind == InvokeKind::PropertyPut) {
            if (args.size() != 1 || (args[0].type != VariantType::Bool && args[0].type != VariantType::I2 &&
                                     args[0].type != VariantType::I4))
                return Fail(error, L"a switch wants one boolean");
            (id == kVisible ? app_->visible : app_->userControl) = args[0].integer != 0;
            return true;
        }
        if (id == kQuit && kind == InvokeKind::Method) {
            app_->quit = true;
            app_->books.clear();
            return true;
        }
        return NoMember(error, L"Application", id);
    }

private:
    AppPtr app_;
};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

}  // namespace

DispatchPtr CreateServerObject(const std::wstring& progId, std::wstring& error) {
    if (Lower(progId) != L"excel.application") {
        error = L"no automation object is registered as " + progId;
        return nullptr;
    }
    if (!serverAvailable) {
        error = L"the spreadsheet application is not available";
        return nullptr;
    }
    return std::make_shared<ApplicationObject>();
}

}  // namespace automation

namespace qev {
void SetAutomationServerAvailable(bool available) { automation::serverAvailable = available; }
}  // namespace qev
