// The server's objects: Application, Workbooks, Workbook, Worksheets, Worksheet and Range as plain
// IDispatch implementations that answer by dispatch id (no type library), and their class factory.
#include "excel_objects.h"

#include "platform/system/utf.h"

#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

// Stands in for a spreadsheet application over COM automation, answering from a text dump of the
// cells instead of the workbook itself. The factory creates the application object; opening a
// workbook loads its dump into a Book, which the workbook, worksheet and range objects share by
// pointer as one hands out the next. Asking a range for its value turns stored cells into
// VARIANTs. The common base class counts references and may turn a call away as busy before the
// derived class sees it. The call counters are globals, zeroed when an application object is
// created and logged when it is destroyed.
const CLSID CLSID_QevTestExcel = {0x6a3f1c52, 0x8d2b, 0x4e7a, {0x9c, 0x41, 0x5b, 0x0e, 0x7d, 0x2a, 0x9f, 0x13}};

namespace {

// GetIDsOfNames below refuses every name, so a client must already hold these numbers; an id that
// matches none ends in DISP_E_MEMBERNOTFOUND.
constexpr DISPID kDefaultMember = 0x0;
constexpr DISPID kWorkbooks = 0x23C;
constexpr DISPID kVisible = 0x22E;
constexpr DISPID kUserControl = 0x4BA;
constexpr DISPID kQuit = 0x12E;
constexpr DISPID kOpen = 0x783;
constexpr DISPID kWorksheets = 0x1EE;
constexpr DISPID kCount = 0x76;
constexpr DISPID kItem = 0xAA;
constexpr DISPID kName = 0x6E;
constexpr DISPID kActivate = 0x130;
constexpr DISPID kRange = 0xC5;
constexpr DISPID kValue2 = 0x56C;

// What each call did, for the tests to read: <server folder>\server.log.
void Log(const std::wstring& line) {
    // The file is opened and closed for each line and written in append mode, so tests can read it
    // while the server runs, and lines of earlier runs stay in front of the new ones.
    const std::wstring path = ServerFolder() + L"server.log";
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A log that cannot be opened is no error: the line is dropped and the automation call goes
    // on.
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string utf8 = platform::ToUtf8(line + L"\r\n");
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

// Calls answered and calls still to be rejected as busy, for the whole server: the count goes to
// the log when the application goes; <server folder>\busy.txt holds how many of the first calls
// to reject (as a spreadsheet application does while the user edits a cell).
LONG gCalls = 0;
LONG gRejectLeft = 0;
LONG gRejected = 0;

// Runs when an application object is created, so the number in the file applies afresh to it. A
// missing file, text that is no number, zero and a negative number all mean that no call is
// rejected.
void ReadBusyCalls() {
    std::ifstream in((ServerFolder() + L"busy.txt").c_str());
    long n = 0;
    gRejectLeft = in >> n && n > 0 ? static_cast<LONG>(n) : 0;
    gCalls = 0;
    gRejected = 0;
}

std::wstring CallsLine() {
    return L"calls " + std::to_wstring(gCalls) + L" rejected " + std::to_wstring(gRejected);
}

// A cell as the application may hold it: kind 'n' a double, 't' a text, and for the tests of
// every variant type a cell may come as: 'b' a boolean, 'e' an error value (its code), 'd' a
// date (its serial number), 'i' a 32-bit integer, 'c' a currency (in 1/10000), 'z' a null.
struct Cell {
    // kind decides which field counts: number for n and d, integer for b, e, i and c, text for t,
    // none for z. A currency of 12345 in integer is the amount 1.2345.
    char kind = 'n';
    double number = 0;
    long long integer = 0;
    std::wstring text;
};

// sheets and cells run in parallel: entry i of both belongs to worksheet i + 1. An empty cell is
// simply absent from its map. Shared ownership lets a range that the client still holds read its
// cells after the application has quit and dropped its list.
struct Book {
    std::wstring path;
    std::vector<std::wstring> sheets;
    std::vector<std::map<std::uint32_t, Cell>> cells;   // key row * 256 + column, 0-based
};
using BookPtr = std::shared_ptr<Book>;

// Kept apart from ApplicationObject so that a Workbooks object can outlive it and still reach the
// open books. The place in books, counted from 1, is the workbook number.
struct AppState {
    bool visible = false, userControl = false, quit = false;
    std::vector<BookPtr> books;
};
using AppPtr = std::shared_ptr<AppState>;

// Two digits make a byte: "4142" gives "AB", "414" fails for its odd length, and "4G" fails
// because strtol stops before the end of the pair. A lone "-" is the empty text, which needs a
// mark of its own since the words of a dump line are split at blanks.
bool FromHex(const std::string& hex, std::string& out) {
    out.clear();
    if (hex == "-") return true;
    if (hex.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string byte = hex.substr(i, 2);
        const long v = std::strtol(byte.c_str(), &end, 16);
        if (*end != 0) return false;
        out += static_cast<char>(v);
    }
    return true;
}

// The dump: "sheet HEXNAME", then "cell SHEET ROW COLUMN n BITS" (the double's 64 bits in hex)
// or "cell SHEET ROW COLUMN t HEXTEXT", closed by "end". Also, written by the tests only: kinds
// b, i, c, z and e with a decimal (e: hexadecimal) number, d with a double's bits.
BookPtr ReadDump(const std::wstring& dump, const std::wstring& path) {
    std::ifstream in(dump.c_str());
    if (!in) return nullptr;
    auto book = std::make_shared<Book>();
    book->path = path;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "end") return book;
        std::string value;
        if (word == "sheet") {
            std::string hex;
            words >> hex;
            if (!FromHex(hex, value)) return nullptr;
            book->sheets.push_back(platform::FromUtf8(value));
            book->cells.emplace_back();
        } else if (word == "cell") {
            unsigned long sheet = 0, row = 0, column = 0;
            std::string kind, data;
            // The sheet is an index from 0 into the sheets read so far, so a sheet's line must
            // come before its cells. One bad cell line makes the whole dump unreadable.
            if (!(words >> sheet >> row >> column >> kind >> data) || sheet >= book->cells.size()) return nullptr;
            Cell cell;
            if (kind.size() != 1 || std::string("ntbeidcz").find(kind[0]) == std::string::npos) return nullptr;
            cell.kind = kind[0];
            if (kind == "n" || kind == "d") {
                // Copying the bits keeps the double exactly as dumped, with no rounding through
                // decimal text: 3FF8000000000000 is 1.5.
                const unsigned long long bits = std::strtoull(data.c_str(), nullptr, 16);
                std::memcpy(&cell.number, &bits, sizeof bits);
            } else if (kind == "t") {
                if (!FromHex(data, value)) return nullptr;
                cell.text = platform::FromUtf8(value);
            } else {
                // A 32-bit error code with its top bit set still fits a long long; CellValue
                // narrows it to SCODE.
                cell.integer = std::strtoll(data.c_str(), nullptr, kind == "e" ? 16 : 10);
            }
            // Row and column count from 0 here: B5 is row 4, column 1, so its key is 4 * 256 + 1 =
            // 1025. A second line for the same cell replaces the first.
            book->cells[sheet][static_cast<std::uint32_t>(row * 256 + column)] = cell;
        }
    }
    return nullptr;   // no closing line: a cut dump
}

// The HRESULT is the same for every failure; the reason travels only in info, which a caller may
// leave null. The caller frees the two strings.
HRESULT Fail(EXCEPINFO* info, const std::wstring& why) {
    if (info != nullptr) {
        *info = EXCEPINFO{};
        info->scode = DISP_E_EXCEPTION;
        info->bstrSource = SysAllocString(L"Morvel test automation server");
        info->bstrDescription = SysAllocString(why.c_str());
    }
    return DISP_E_EXCEPTION;
}

// An omitted argument arrives as VT_ERROR, and an empty one would convert to 0, so both are
// refused first. Text such as "2" converts, a sheet name does not. A boolean true becomes -1,
// which is why switches are compared with 0 and not with 1.
bool AsNumber(const VARIANT& v, double& out) {
    VARIANT n;
    VariantInit(&n);
    if (v.vt == VT_EMPTY || v.vt == VT_ERROR || FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, VT_R8))) return false;
    out = n.dblVal;
    return true;
}

// A1 .. IV65536, letters in either case.
bool ParseAddress(const std::wstring& text, int& row, int& column) {
    // Letters are base 26 digits with A as 1: "IV" is 9 * 26 + 22 = 256, the last column accepted.
    // Three letters give at least 703 and so fail.
    std::size_t i = 0;
    column = 0;
    while (i < text.size() && i < 3 && std::iswalpha(static_cast<wint_t>(text[i]))) {
        column = column * 26 + (std::towupper(static_cast<wint_t>(text[i])) - L'A' + 1);
        ++i;
    }
    if (i == 0 || column > 256 || i == text.size()) return false;
    row = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        row = row * 10 + (text[i] - L'0');
        // Checked after each digit, so a long run of digits cannot overflow row.
        if (row > 65536) return false;
    }
    return row >= 1;
}

// IDispatch by dispatch id; the arguments in their natural order.
class Object : public IDispatch {
public:
    // An object counts towards the server's life from construction to destruction. The base
    // destructor runs last, so ApplicationObject has written its closing log lines before its
    // count is given back.
    Object() { ServerObjectAdded(); }
    virtual ~Object() { ServerObjectGone(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because references_ no longer exists after the delete.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override {
        // COM passes arguments last first; this turns them round, so args[0] is the first one
        // written in the call. The copies are shallow: strings stay the caller's, so they must not
        // be cleared here.
        std::vector<VARIANT> args;
        if (params != nullptr)
            for (UINT i = params->cArgs; i > 0; --i) args.push_back(params->rgvarg[i - 1]);
        VARIANT ignored;
        VariantInit(&ignored);
        // A caller may pass no place for the result. It then goes to ignored, and clearing that
        // afterwards releases a returned object, which would otherwise keep the server alive.
        VARIANT* answer = result != nullptr ? result : &ignored;
        VariantInit(answer);
        // Rejecting before Call means the call had no effect and the client can simply repeat it.
        // With 2 in busy.txt, a client that repeats one call until it is answered leaves calls 1,
        // rejected 2. Calls that Call itself fails still count as answered.
        if (gRejectLeft > 0) {
            --gRejectLeft;
            ++gRejected;
            return RPC_E_CALL_REJECTED;
        }
        ++gCalls;
        const HRESULT hr = Call(id, flags, args, *answer, info);
        VariantClear(&ignored);
        return hr;
    }

protected:
    // result arrives as VT_EMPTY and may stay so. An id or kind of access the object does not
    // serve gives DISP_E_MEMBERNOTFOUND; a served member with bad arguments gives Fail.
    virtual HRESULT Call(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO* info) = 0;
    // A bit test and not a comparison, since a client may ask for a property get and a method call
    // in one set of flags.
    static bool Get(WORD flags) { return (flags & DISPATCH_PROPERTYGET) != 0; }
    static bool Method(WORD flags) { return (flags & DISPATCH_METHOD) != 0; }
    static bool Put(WORD flags) { return (flags & DISPATCH_PROPERTYPUT) != 0; }
    // Hands over the reference the new object was created with, so there is no AddRef here; the
    // client's release of the result gives it back.
    static HRESULT Return(VARIANT& result, IDispatch* object) {
        result.vt = VT_DISPATCH;
        result.pdispVal = object;
        return S_OK;
    }

private:
    LONG references_ = 1;
};

// Corners from 1; a one-cell range has both alike.
struct Corners {
    int row1 = 1, column1 = 1, row2 = 1, column2 = 1;
};

class RangeObject : public Object {
public:
    RangeObject(BookPtr book, int sheet, Corners corners) : book_(std::move(book)), sheet_(sheet), corners_(corners) {}

protected:
    // One cell gives its value; a block a two-dimensional SAFEARRAY of VARIANTs with bounds from 1.
    HRESULT Call(DISPID id, WORD flags, const std::vector<VARIANT>&, VARIANT& result, EXCEPINFO* info) override {
        if (id != kValue2 || !Get(flags)) return DISP_E_MEMBERNOTFOUND;
        if (corners_.row1 == corners_.row2 && corners_.column1 == corners_.column2) {
            CellValue(corners_.row1, corners_.column1, result);
            return S_OK;
        }
        // Rows are the first dimension, columns the second: A2:I402 has 402 - 2 + 1 = 401 rows and
        // 9 columns. Indices are relative to the range, so A2 lands at (1, 1).
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(corners_.row2 - corners_.row1 + 1), 1},
                                    {static_cast<ULONG>(corners_.column2 - corners_.column1 + 1), 1}};
        SAFEARRAY* block = SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (block == nullptr) return Fail(info, L"out of memory for the block");
        for (int row = corners_.row1; row <= corners_.row2; ++row) {
            for (int column = corners_.column1; column <= corners_.column2; ++column) {
                VARIANT cell;
                VariantInit(&cell);
                CellValue(row, column, cell);
                LONG index[2] = {row - corners_.row1 + 1, column - corners_.column1 + 1};
                const HRESULT hr = SafeArrayPutElement(block, index, &cell);
                // The array holds its own copy of the element, text included, so the local one
                // must be cleared in each round, also when storing failed.
                VariantClear(&cell);
                if (FAILED(hr)) {
                    SafeArrayDestroy(block);
                    return Fail(info, L"cannot fill the block");
                }
            }
        }
        result.vt = VT_ARRAY | VT_VARIANT;
        result.parray = block;
        return S_OK;
    }

private:
    void CellValue(int row, int column, VARIANT& result) const {
        const auto& cells = book_->cells[static_cast<std::size_t>(sheet_)];
        const auto found = cells.find(static_cast<std::uint32_t>((row - 1) * 256 + (column - 1)));
        // result keeps the VT_EMPTY it came with, which is how the client tells an empty cell from
        // a zero.
        if (found == cells.end()) return;   // empty
        const Cell& cell = found->second;
        switch (cell.kind) {
        case 't':
            result.vt = VT_BSTR;
            // Passing the length keeps a text whole even if it holds a zero character.
            result.bstrVal = SysAllocStringLen(cell.text.data(), static_cast<UINT>(cell.text.size()));
            break;
        case 'b': result.vt = VT_BOOL; result.boolVal = cell.integer != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case 'e': result.vt = VT_ERROR; result.scode = static_cast<SCODE>(cell.integer); break;
        case 'd': result.vt = VT_DATE; result.date = cell.number; break;
        case 'i': result.vt = VT_I4; result.lVal = static_cast<LONG>(cell.integer); break;
        case 'c': result.vt = VT_CY; result.cyVal.int64 = cell.integer; break;
        case 'z': result.vt = VT_NULL; break;
        default: result.vt = VT_R8; result.dblVal = cell.number; break;
        }
    }

    BookPtr book_;
    int sheet_;
    Corners corners_;
};

// "B5", "A2:I402", or two corners ("A2", "I402"); the second omitted or equal for one cell.
bool ParseRange(const std::vector<VARIANT>& args, Corners& corners) {
    if (args.empty() || args.size() > 2 || args[0].vt != VT_BSTR) return false;
    std::wstring first = args[0].bstrVal, second;
    const std::size_t colon = first.find(L':');
    if (colon != std::wstring::npos) {
        second = first.substr(colon + 1);
        first.resize(colon);
    }
    // VT_ERROR is an optional argument left out. A colon in the first text together with a second
    // corner is refused as ambiguous.
    if (args.size() == 2 && args[1].vt != VT_ERROR) {
        if (args[1].vt != VT_BSTR || !second.empty()) return false;
        second = args[1].bstrVal;
    }
    if (!ParseAddress(first, corners.row1, corners.column1)) return false;
    if (second.empty()) second = first;
    if (!ParseAddress(second, corners.row2, corners.column2)) return false;
    // Opposite corners may come in either order: "I2" and "A402" become rows 2 to 402 and columns
    // 1 to 9. RangeObject computes its sizes by subtraction and relies on this.
    if (corners.row2 < corners.row1) std::swap(corners.row1, corners.row2);
    if (corners.column2 < corners.column1) std::swap(corners.column1, corners.column2);
    return true;
}

class WorksheetObject : public Object {
public:
    WorksheetObject(BookPtr book, int sheet) : book_(std::move(book)), sheet_(sheet) {}

protected:
    HRESULT Call(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO* info) override {
        if (id == kName && Get(flags)) {
            result.vt = VT_BSTR;
            result.bstrVal = SysAllocString(book_->sheets[static_cast<std::size_t>(sheet_)].c_str());
            return S_OK;
        }
        // No active sheet is kept: a range comes from the worksheet object it was asked of,
        // whichever sheet was activated last.
        if (id == kActivate && Method(flags)) return S_OK;
        if (id != kRange || !Get(flags)) return DISP_E_MEMBERNOTFOUND;
        Corners corners;
        if (!ParseRange(args, corners)) return Fail(info, L"Range wants cell addresses as text");
        return Return(result, new RangeObject(book_, sheet_, corners));
    }

private:
    BookPtr book_;
    int sheet_;
};

class WorksheetsObject : public Object {
public:
    explicit WorksheetsObject(BookPtr book) : book_(std::move(book)) {}

protected:
    HRESULT Call(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO* info) override {
        const int count = static_cast<int>(book_->sheets.size());
        if (id == kCount && Get(flags)) {
            result.vt = VT_I4;
            result.lVal = count;
            return S_OK;
        }
        if (id != kItem || !Get(flags)) return DISP_E_MEMBERNOTFOUND;
        double n = 0;
        if (args.size() != 1 || !AsNumber(args[0], n)) return Fail(info, L"Item wants a sheet number");
        // n is still a double here: with three sheets, 2.7 passes and is cut to sheet 2, while 3.5
        // is refused. Worksheets count from 1 for the client and from 0 in WorksheetObject.
        if (n < 1 || n > count) return Fail(info, L"no such worksheet");
        return Return(result, new WorksheetObject(book_, static_cast<int>(n) - 1));
    }

private:
    BookPtr book_;
};

class WorkbookObject : public Object {
public:
    explicit WorkbookObject(BookPtr book) : book_(std::move(book)) {}

protected:
    HRESULT Call(DISPID id, WORD flags, const std::vector<VARIANT>&, VARIANT& result, EXCEPINFO*) override {
        if (id != kWorksheets || !Get(flags)) return DISP_E_MEMBERNOTFOUND;
        return Return(result, new WorksheetsObject(book_));
    }

private:
    BookPtr book_;
};

class WorkbooksObject : public Object {
public:
    explicit WorkbooksObject(AppPtr app) : app_(std::move(app)) {}

protected:
    HRESULT Call(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO* info) override {
        if (id == kOpen && Method(flags)) {
            // Only the file name is used; the further arguments are accepted and ignored.
            if (args.empty() || args.size() > 15 || args[0].vt != VT_BSTR) return Fail(info, L"Open wants a file name");
            const std::wstring path = args[0].bstrVal;
            // Logged before the checks, so an attempt that fails shows in the log too.
            Log(L"open " + path);
            // The workbook must exist as a file although its content is not read here; the cells
            // come from the dump.
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return Fail(info, L"cannot find " + path);
            const std::size_t cut = path.find_last_of(L"\\/");
            // Only the last part of the path picks the dump: C:\data\m.xls leads to m.xls.cells in
            // the server's folder, whichever folder the workbook lies in.
            const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
            BookPtr book = ReadDump(ServerFolder() + name + L".cells", path);
            if (!book) return Fail(info, L"no readable cell dump of " + name + L" beside the test server");
            app_->books.push_back(book);
            return Return(result, new WorkbookObject(book));
        }
        if (id != kDefaultMember || !Get(flags)) return DISP_E_MEMBERNOTFOUND;
        double n = 0;
        if (args.size() != 1 || !AsNumber(args[0], n)) return Fail(info, L"Workbooks wants a workbook number");
        if (n < 1 || n > static_cast<double>(app_->books.size())) return Fail(info, L"no such open workbook");
        return Return(result, new WorkbookObject(app_->books[static_cast<std::size_t>(n) - 1]));
    }

private:
    AppPtr app_;
};

class ApplicationObject : public Object {
public:
    ApplicationObject() : app_(std::make_shared<AppState>()) {
        ReadBusyCalls();
        Log(L"start");
    }
    // Records how the client let go. After Quit its line is already written, so only the counts
    // are added. An application left visible and under user control is logged as a handover with
    // the workbook opened last, any other as released.
    ~ApplicationObject() override {
        Log(CallsLine());
        if (app_->quit) return;
        if (app_->visible && app_->userControl)
            Log(L"handover " + (app_->books.empty() ? std::wstring() : app_->books.back()->path));
        else
            Log(L"released");
    }

protected:
    HRESULT Call(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO* info) override {
        // Tested before the id, so even a second Quit fails.
        if (app_->quit) return Fail(info, L"the application has quit");
        if (id == kWorkbooks && Get(flags)) return Return(result, new WorkbooksObject(app_));
        if ((id == kVisible || id == kUserControl) && Put(flags)) {
            double on = 0;
            if (args.size() != 1 || !AsNumber(args[0], on)) return Fail(info, L"a switch wants one boolean");
            (id == kVisible ? app_->visible : app_->userControl) = on != 0;
            return S_OK;
        }
        if (id == kQuit && Method(flags)) {
            app_->quit = true;
            // Drops only the application's own hold on the books; objects the client still has
            // keep theirs.
            app_->books.clear();
            Log(L"quit");
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    AppPtr app_;
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            // No AddRef is needed: the factory is a static object whose AddRef and Release return
            // fixed numbers and do not touch its life.
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* app = new (std::nothrow) ApplicationObject();
        if (app == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = app->QueryInterface(riid, out);
        // The object starts with one reference and QueryInterface adds the client's; this drops
        // the first. If the interface was refused, it deletes the object, and out stays null.
        app->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // A lock weighs as much as a live object, so the server stays up while a client holds
        // either.
        if (lock) ServerObjectAdded();
        else ServerObjectGone();
        return S_OK;
    }
};

}  // namespace

IClassFactory* TestExcelFactory() {
    static Factory factory;
    return &factory;
}
