// The "Excel.Application" stand-in: the object-model subset the plug-in calls, over .xls files
// read with FreeXL in the reader process qev_xls_reader. Workbooks are only read, never written.
#include "platform/automation/automation_server.h"
#include "platform/automation/dispatch_ids.h"
#include "platform/automation/handover.h"
#include "platform/automation/xls_protocol.h"
#include "platform/system/system.h"

#include <freexl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <utility>

namespace automation {
namespace {

std::atomic<bool> serverAvailable{true};

using namespace excel_dispid;

constexpr int kMaxRows = static_cast<int>(xlsproto::kMaxRows);
constexpr int kMaxColumns = static_cast<int>(xlsproto::kMaxColumns);
constexpr std::size_t kSpareRanges = 4;   // range objects a worksheet keeps for reuse
constexpr long long kMaxBlockCells = 1 << 20;   // a block's values are all made at once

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

// One open workbook. Its reader keeps the file open and hands over a sheet's cells the first time
// a range of that sheet is asked for; a sheet once read is kept, and needs the reader no more.
struct Book {
    std::wstring path;
    std::vector<std::wstring> sheetNames;
    std::vector<bool> sheetRead;                       // per sheet
    std::vector<xlsproto::SheetAnswer> sheets;         // per sheet, filled once read
    std::unique_ptr<WorkbookReader> reader;            // null once closed or stopped
    std::wstring readerStopped;                        // why it stopped
    std::string answer;                                // the reader's last answer, its buffer reused
    int activeSheet = 0;   // 0-based
};
using BookPtr = std::shared_ptr<Book>;

// Asks the reader for a sheet's cells unless they are here already; false with a reason.
bool ReadSheet(Book& book, int sheet, std::wstring& error) {
    const auto s = static_cast<std::size_t>(sheet);
    if (book.sheetRead[s]) return true;
    const std::wstring failed = L"cannot read the sheet " + book.sheetNames[s] + L" of the workbook " + book.path + L": ";
    if (!book.reader) return Fail(error, failed + (book.readerStopped.empty() ? L"the workbook is closed" : book.readerStopped));
    std::wstring why;
    if (!book.reader->Ask(xlsproto::SheetRequest(static_cast<std::uint16_t>(sheet)), book.answer, why)) {
        book.reader.reset();
        book.readerStopped = why;
        return Fail(error, failed + why);
    }
    xlsproto::SheetAnswer& cells = book.sheets[s];
    if (!xlsproto::DecodeSheet(book.answer, cells) || cells.refused) {
        // Out of step or refused: the reader is not trusted with another request.
        book.reader.reset();
        book.readerStopped = L"the workbook reader answered out of turn";
        cells = xlsproto::SheetAnswer();
        return Fail(error, failed + book.readerStopped);
    }
    book.sheetRead[s] = true;
    return true;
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
// Only ASCII letters and digits belong in one, so no locale is asked.
bool ParseAddress(const std::wstring& text, int& row, int& column) {
    std::size_t i = 0;
    column = 0;
    for (; i < text.size() && i < 3; ++i) {
        const wchar_t c = text[i] >= L'a' && text[i] <= L'z' ? static_cast<wchar_t>(text[i] - L'a' + L'A') : text[i];
        if (c < L'A' || c > L'Z') break;
        column = column * 26 + (c - L'A' + 1);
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

// Variant::R8 and Variant::Dispatch written into a result in place, without a temporary: a load
// reads thousands of cells.
void SetNumber(Variant& result, double value) {
    result.type = VariantType::R8;
    result.integer = 0;
    result.real = value;
    result.text.clear();
    result.dispatch.reset();
}

void SetDispatch(Variant& result, DispatchPtr value) {
    result.type = VariantType::Dispatch;
    result.integer = 0;
    result.real = 0;
    result.text.clear();
    result.dispatch = std::move(value);
}

// Corners of a range, from 1; a one-cell range has both corners alike.
struct RangeCorners {
    int row1 = 1, column1 = 1, row2 = 1, column2 = 1;
    bool OneCell() const { return row1 == row2 && column1 == column2; }
};

// A range of a sheet already read: one cell gives its value, a block rows by columns of them. A
// worksheet re-aims a range that nobody else holds any more rather than making a new one.
class RangeObject : public DispatchObject {
public:
    RangeObject(AppPtr app, BookPtr book, int sheet) : app_(std::move(app)), book_(std::move(book)), sheet_(sheet) {}
    void Aim(const RangeCorners& corners) { corners_ = corners; }
    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>&, Variant& result,
                std::wstring& error) override {
        if (Quitted(app_, error)) return false;
        if (id != kValue2 || kind != InvokeKind::PropertyGet) return NoMember(error, L"Range", id);
        if (corners_.OneCell()) ReadCell(corners_.row1, corners_.column1, result);
        else ReadBlock(result);
        return true;
    }

private:
    void ReadCell(int row, int column, Variant& result) const {
        const xlsproto::SheetAnswer& sheet = book_->sheets[static_cast<std::size_t>(sheet_)];
        const xlsproto::Cell* cell =
            xlsproto::FindCell(sheet, static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(column - 1));
        if (cell == nullptr) {
            result = Variant();
        } else if (cell->kind != xlsproto::CellKind::Text) {
            SetNumber(result, cell->number);
        } else {
            result = Variant::Text(platform::FromUtf8(sheet.texts[cell->text]));
        }
    }
    void ReadBlock(Variant& result) const {
        VariantArray block;
        block.rows = corners_.row2 - corners_.row1 + 1;
        block.columns = corners_.column2 - corners_.column1 + 1;
        block.cells.resize(static_cast<std::size_t>(block.rows) * static_cast<std::size_t>(block.columns));
        std::size_t at = 0;
        for (int row = corners_.row1; row <= corners_.row2; ++row)
            for (int column = corners_.column1; column <= corners_.column2; ++column) ReadCell(row, column, block.cells[at++]);
        result = Variant::Array(std::move(block));
    }
    AppPtr app_;
    BookPtr book_;
    int sheet_;
    RangeCorners corners_;
};
using RangePtr = std::shared_ptr<RangeObject>;

// A range's corners as a caller names them: "B5" alone, "A2:I402", or two corners ("A2", "I402"),
// the second omitted or the same text as the first for one cell. Corners in any order.
bool ParseRange(const std::vector<Variant>& args, RangeCorners& corners, std::wstring& error) {
    if (args.empty() || args.size() > 2 || args[0].type != VariantType::Text)
        return Fail(error, L"Range wants one or two cell addresses as text");
    const std::wstring& first = args[0].text;
    const std::size_t colon = first.find(L':');
    std::wstring second;
    if (colon != std::wstring::npos) {
        second = first.substr(colon + 1);
        if (args.size() == 2 && args[1].type != VariantType::Error)
            return Fail(error, L"a range named with a colon takes no second corner");
    } else if (args.size() == 2 && args[1].type != VariantType::Error) {
        if (args[1].type != VariantType::Text) return Fail(error, L"not a cell address as the range's second corner");
        second = args[1].text;
    }
    const std::wstring one = colon == std::wstring::npos ? first : first.substr(0, colon);
    if (!ParseAddress(one, corners.row1, corners.column1)) return Fail(error, L"not a cell address: " + one);
    // The plug-in names a cell as the range from it to itself: the same text needs no second parse.
    if (second.empty() || second == one) {
        corners.row2 = corners.row1;
        corners.column2 = corners.column1;
        return true;
    }
    if (!ParseAddress(second, corners.row2, corners.column2))
        return Fail(error, L"not a cell address as the range's second corner: " + second);
    if (corners.row2 < corners.row1) std::swap(corners.row1, corners.row2);
    if (corners.column2 < corners.column1) std::swap(corners.column1, corners.column2);
    const long long cells = static_cast<long long>(corners.row2 - corners.row1 + 1) * (corners.column2 - corners.column1 + 1);
    if (cells > kMaxBlockCells) return Fail(error, L"a range of more than " + std::to_wstring(kMaxBlockCells) + L" cells");
    return true;
}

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
        RangeCorners corners;
        if (!ParseRange(args, corners, error)) return false;
        if (!ReadSheet(*book_, sheet_, error)) return false;
        RangePtr range = SpareRange();
        range->Aim(corners);
        SetDispatch(result, std::move(range));
        return true;
    }
    // A range held only here is one that no caller can read any more.
    RangePtr SpareRange() {
        for (const RangePtr& r : spare_)
            if (r.use_count() == 1) return r;
        RangePtr made = std::make_shared<RangeObject>(app_, book_, sheet_);
        if (spare_.size() < kSpareRanges) spare_.push_back(made);
        return made;
    }
    AppPtr app_;
    BookPtr book_;
    int sheet_;
    std::vector<RangePtr> spare_;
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
    if (code == "nohandle") return L"FreeXL cannot read it (it gives no workbook for it)";
    char* end = nullptr;
    const long n = std::strtol(code.c_str(), &end, 10);
    return end != code.c_str() && *end == 0 ? FreeXlReason(static_cast<int>(n)) : L"the workbook is damaged";
}

// Starts the workbook's reader and takes its sheet list; null with a reason when it is no
// readable .xls. The reader stays with the book for the sheets asked for later.
BookPtr OpenBook(const std::wstring& path, std::wstring& error) {
    const std::wstring failed = L"cannot open the workbook " + path + L": ";
    std::string answer;
    std::wstring why;
    std::unique_ptr<WorkbookReader> reader = StartWorkbookReader(path, answer, why);
    if (!reader) {
        error = failed + why;
        return nullptr;
    }
    xlsproto::Opening opening;
    if (!xlsproto::DecodeOpening(answer, opening)) {
        error = failed + L"the workbook is damaged (its reader stopped)";
        return nullptr;
    }
    if (opening.refused) {
        error = failed + ReaderVerdict(opening.refusal);
        return nullptr;
    }
    auto book = std::make_shared<Book>();
    book->path = path;
    for (const std::string& name : opening.sheetNames) book->sheetNames.push_back(platform::FromUtf8(name));
    book->sheetRead.assign(book->sheetNames.size(), false);
    book->sheets.resize(book->sheetNames.size());
    book->reader = std::move(reader);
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
            for (const BookPtr& book : app_->books) book->reader.reset();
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
