// Late-bound automation calls: typed variants and the dispatch driver the plug-in drives the
// spreadsheet application with. Off Windows the objects behind it are our own stand-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using DispId = long;

enum class VariantType { Empty, I2, I4, Bool, Text, Dispatch, Error, R8,
                         Array,   // a block of cells: rows by columns of variants
                         Any };   // Any: only as a result type, the value as the object gives it
enum class InvokeKind { Method, PropertyGet, PropertyPut };

class DispatchObject;
using DispatchPtr = std::shared_ptr<DispatchObject>;
struct VariantArray;

struct Variant {
    VariantType type = VariantType::Empty;
    long long integer = 0;      // I2, I4, Bool (0 or 1), Error (the code)
    double real = 0;            // R8
    std::wstring text;          // Text
    DispatchPtr dispatch;       // Dispatch
    std::shared_ptr<const VariantArray> array;   // Array

    static Variant I2(std::int16_t value);
    static Variant I4(std::int32_t value);
    static Variant Bool(bool value);
    static Variant Text(const std::wstring& value);
    static Variant Dispatch(DispatchPtr value);
    static Variant Error(std::uint32_t code);
    static Variant R8(double value);
    static Variant Array(VariantArray value);

    // The number it holds: I2, I4, Bool and R8 give their value; empty, text and the rest give 0.
    double AsDouble() const;
};

// A two-dimensional block, as a range of several cells gives its values.
struct VariantArray {
    int rows = 0;
    int columns = 0;
    std::vector<Variant> cells;   // row by row: (row r, column c) at (r - 1) * columns + (c - 1)

    // Row and column from 1; null outside the block.
    const Variant* At(int row, int column) const;
};

// An optional argument that was not given.
constexpr std::uint32_t kParamNotFound = 0x80020004u;
Variant Omitted();

// What a dispatch interface answers. The arguments come in their natural order.
class DispatchObject {
public:
    virtual ~DispatchObject() = default;
    // False, with a reason in error, for an unknown member, wrong arguments or a failed call.
    virtual bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>& args,
                        Variant& result, std::wstring& error) = 0;
};

// How a call's error begins when the application rejected it as busy for longer than the
// driver waits (on Windows: the user is editing a cell).
constexpr wchar_t kApplicationBusy[] = L"the spreadsheet application was busy";

// Holds one dispatch interface (or none) and releases it when given another or destroyed.
class DispatchDriver {
public:
    DispatchDriver() = default;
    ~DispatchDriver();
    DispatchDriver(const DispatchDriver&) = delete;
    DispatchDriver& operator=(const DispatchDriver&) = delete;

    // Creates the automation object registered under progId; false (and LastError) when none.
    bool CreateDispatch(const std::wstring& progId);
    void AttachDispatch(DispatchPtr dispatch);
    void ReleaseDispatch();
    bool HasDispatch() const { return dispatch_ != nullptr; }
    const DispatchPtr& Dispatch() const { return dispatch_; }

    // Calls member dispid and converts its answer to resultType (Empty: no result wanted).
    // True on success. On failure, and always on an empty driver, result stays untouched and
    // LastError says why.
    bool InvokeHelper(DispId dispid, InvokeKind kind, VariantType resultType, Variant* result,
                      const std::vector<Variant>& args = {});
    const std::wstring& LastError() const { return lastError_; }
    // The last call failed because the application stayed busy (it rejected the call).
    bool LastCallBusy() const;

private:
    DispatchPtr dispatch_;
    std::wstring lastError_;
};
