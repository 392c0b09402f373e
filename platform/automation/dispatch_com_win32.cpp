// The automation objects on Windows: COM IDispatch behind the portable DispatchObject, created by
// programmatic identifier. Variants, BSTRs and HRESULTs are converted at this edge only.
#include "platform/automation/automation_server.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>

namespace automation {
namespace {

constexpr long long kMaxBlockCells = 1 << 20;   // a result block's cells are all copied at once

// A spreadsheet application rejects calls while the user edits a cell. Rejected calls are tried
// again for this long before they fail as busy.
constexpr DWORD kBusyWaitMs = 5000;
constexpr DWORD kBusyRetryMs = 100;

// COM asks this filter what to do with a call the application rejected: try again shortly, until
// the wait is over. It holds nothing, so one object serves every thread.
class BusyFilter : public IMessageFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMessageFilter)) {
            *out = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMs, DWORD) override {
        return elapsedMs < kBusyWaitMs ? kBusyRetryMs : static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }
};

BusyFilter busyFilter;

bool Rejected(HRESULT hr) {
    return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER || hr == RPC_E_SERVERCALL_REJECTED;
}

// One COM initialisation per created application, undone after its last object is released; the
// busy filter is this thread's while the application lives, the host's own one back afterwards.
class Apartment {
public:
    Apartment() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // RPC_E_CHANGED_MODE: the host initialised this thread already; that one serves us too.
        owned_ = SUCCEEDED(hr);
        usable_ = owned_ || hr == RPC_E_CHANGED_MODE;
        status_ = hr;
        // Only a single-threaded apartment has message filters; elsewhere the retries below suffice.
        if (usable_) filtered_ = SUCCEEDED(CoRegisterMessageFilter(&busyFilter, &previousFilter_));
    }
    ~Apartment() {
        if (filtered_) {
            IMessageFilter* ours = nullptr;
            CoRegisterMessageFilter(previousFilter_, &ours);
            if (previousFilter_ != nullptr) previousFilter_->Release();
        }
        if (owned_) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    bool Usable() const { return usable_; }
    HRESULT Status() const { return status_; }

    // A call rejected since startMs may be tried again: within the wait, and only while no call
    // of this application has waited in vain (then the application is taken as busy for good,
    // so that the calls after it fail at once).
    bool MayRetry(DWORD startMs) const { return !gaveUp_ && GetTickCount() - startMs < kBusyWaitMs; }
    void GiveUp() { gaveUp_ = true; }

private:
    bool owned_ = false;
    bool usable_ = false;
    bool filtered_ = false;
    bool gaveUp_ = false;
    IMessageFilter* previousFilter_ = nullptr;
    HRESULT status_ = S_OK;
};
using ApartmentPtr = std::shared_ptr<Apartment>;

std::wstring Hex(unsigned long value, int digits) {
    wchar_t buffer[24];
    std::swprintf(buffer, 24, L"0x%0*lX", digits, value);
    return buffer;
}
std::wstring HresultText(HRESULT hr) { return Hex(static_cast<unsigned long>(hr), 8); }

// Frees the BSTRs of an EXCEPINFO and says what it holds.
std::wstring ExceptionText(EXCEPINFO& info) {
    if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
    std::wstring text = info.bstrDescription != nullptr ? std::wstring(info.bstrDescription) : std::wstring();
    if (text.empty() && info.bstrSource != nullptr) text = std::wstring(info.bstrSource) + L" reported an error";
    if (text.empty()) text = L"the application reported an error " + HresultText(info.scode ? info.scode : info.wCode);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return text;
}

std::wstring CallFailure(HRESULT hr, DispId id, UINT argError) {
    switch (hr) {
    case DISP_E_MEMBERNOTFOUND: case DISP_E_UNKNOWNNAME:
        return L"unknown member " + Hex(static_cast<unsigned long>(id), 1);
    case DISP_E_BADPARAMCOUNT: return L"wrong number of arguments for member " + Hex(static_cast<unsigned long>(id), 1);
    case DISP_E_TYPEMISMATCH: case DISP_E_PARAMNOTFOUND:
        return L"argument " + std::to_wstring(argError + 1) + L" (from the last) of member " +
               Hex(static_cast<unsigned long>(id), 1) + L" was refused";
    case RPC_E_DISCONNECTED: case RPC_E_SERVER_DIED: case RPC_E_SERVER_DIED_DNE:
    case static_cast<HRESULT>(0x800706BAL): case static_cast<HRESULT>(0x800706BEL):
        return L"the spreadsheet application stopped answering (" + HresultText(hr) + L")";
    default: return L"the call of member " + Hex(static_cast<unsigned long>(id), 1) + L" failed (" + HresultText(hr) + L")";
    }
}

class ComObject;

// A variant owned here; cleared whatever path leaves.
struct OwnedVariant {
    VARIANT v;
    OwnedVariant() { VariantInit(&v); }
    ~OwnedVariant() { VariantClear(&v); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
};

class ComObject : public DispatchObject {
public:
    // Takes over the caller's reference.
    ComObject(IDispatch* object, ApartmentPtr apartment) : object_(object), apartment_(std::move(apartment)) {}
    ~ComObject() override {
        // A real application that is visible and under the user's control stays open for the user
        // when its last reference goes: that is the hand-over on Windows.
        if (object_ != nullptr) object_->Release();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    IDispatch* Interface() const { return object_; }

    bool Invoke(DispId id, InvokeKind kind, const std::vector<Variant>& args, Variant& result,
                std::wstring& error) override {
        std::vector<OwnedVariant> packed(args.size());
        // COM takes the arguments last first.
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!Pack(args[i], packed[args.size() - 1 - i].v, error)) return false;
        }
        std::vector<VARIANT> raw(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) raw[i] = packed[i].v;   // shallow: packed still owns
        DISPPARAMS params{};
        params.rgvarg = raw.empty() ? nullptr : raw.data();
        params.cArgs = static_cast<UINT>(raw.size());
        DISPID putId = DISPID_PROPERTYPUT;
        WORD flags = DISPATCH_METHOD;
        if (kind == InvokeKind::PropertyGet) flags = DISPATCH_PROPERTYGET;
        if (kind == InvokeKind::PropertyPut) {
            flags = DISPATCH_PROPERTYPUT;
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        OwnedVariant answer;
        EXCEPINFO exception{};
        UINT argError = 0;
        // A rejected call was not carried out, so it is made again. COM's filter waits on its own
        // where the application's rejection reaches it; this loop covers the rest.
        const DWORD startMs = GetTickCount();
        HRESULT hr = S_OK;
        for (;;) {
            VariantClear(&answer.v);
            hr = object_->Invoke(static_cast<DISPID>(id), IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                 kind == InvokeKind::PropertyPut ? nullptr : &answer.v, &exception, &argError);
            if (!Rejected(hr) || !apartment_->MayRetry(startMs)) break;
            Sleep(kBusyRetryMs);
        }
        if (Rejected(hr)) {
            apartment_->GiveUp();
            error = std::wstring(kApplicationBusy) + L" (" + HresultText(hr) + L")";
            return false;
        }
        if (hr == DISP_E_EXCEPTION) {
            error = ExceptionText(exception);
            return false;
        }
        if (FAILED(hr)) {
            error = CallFailure(hr, id, argError);
            return false;
        }
        return Unpack(answer.v, result, error);
    }

private:
    bool Pack(const Variant& from, VARIANT& to, std::wstring& error) const {
        switch (from.type) {
        case VariantType::Empty: case VariantType::Any: to.vt = VT_EMPTY; return true;
        case VariantType::I2: to.vt = VT_I2; to.iVal = static_cast<SHORT>(from.integer); return true;
        case VariantType::I4: to.vt = VT_I4; to.lVal = static_cast<LONG>(from.integer); return true;
        case VariantType::Bool: to.vt = VT_BOOL; to.boolVal = from.integer != 0 ? VARIANT_TRUE : VARIANT_FALSE; return true;
        case VariantType::R8: to.vt = VT_R8; to.dblVal = from.real; return true;
        case VariantType::Error: to.vt = VT_ERROR; to.scode = static_cast<SCODE>(from.integer); return true;
        case VariantType::Text:
            to.bstrVal = SysAllocStringLen(from.text.data(), static_cast<UINT>(from.text.size()));
            if (to.bstrVal == nullptr) { error = L"out of memory for a text argument"; return false; }
            to.vt = VT_BSTR;
            return true;
        case VariantType::Array: error = L"a block of values as an argument"; return false;
        case VariantType::Dispatch: {
            const auto* com = dynamic_cast<const ComObject*>(from.dispatch.get());
            if (com == nullptr) { error = L"an object argument that is no automation object"; return false; }
            to.vt = VT_DISPATCH;
            to.pdispVal = com->Interface();
            to.pdispVal->AddRef();
            return true;
        }
        }
        error = L"an argument of unknown type";
        return false;
    }

    // A range of several cells answers with a two-dimensional SAFEARRAY of VARIANTs, rows first,
    // with bounds from 1 (any lower bound is taken as it comes). The array stays the answer's:
    // whoever owns that variant frees it, and every element copied out is cleared here.
    bool UnpackArray(VARIANT& from, Variant& to, std::wstring& error) const {
        SAFEARRAY* block = (from.vt & VT_BYREF) != 0 ? (from.pparray != nullptr ? *from.pparray : nullptr) : from.parray;
        if ((from.vt & VT_TYPEMASK) != VT_VARIANT || block == nullptr || SafeArrayGetDim(block) != 2) {
            error = L"a result array of variant type " + std::to_wstring(from.vt) + L" is no block of cells";
            return false;
        }
        LONG rowLow = 0, rowHigh = -1, columnLow = 0, columnHigh = -1;
        if (FAILED(SafeArrayGetLBound(block, 1, &rowLow)) || FAILED(SafeArrayGetUBound(block, 1, &rowHigh)) ||
            FAILED(SafeArrayGetLBound(block, 2, &columnLow)) || FAILED(SafeArrayGetUBound(block, 2, &columnHigh))) {
            error = L"the bounds of a result array cannot be read";
            return false;
        }
        const long long rows = static_cast<long long>(rowHigh) - rowLow + 1;
        const long long columns = static_cast<long long>(columnHigh) - columnLow + 1;
        if (rows < 1 || columns < 1 || rows * columns > kMaxBlockCells) {
            error = L"a result array of " + std::to_wstring(rows) + L" by " + std::to_wstring(columns) + L" cells";
            return false;
        }
        VariantArray values;
        values.rows = static_cast<int>(rows);
        values.columns = static_cast<int>(columns);
        values.cells.resize(static_cast<std::size_t>(rows * columns));
        for (LONG r = 0; r < rows; ++r) {
            for (LONG c = 0; c < columns; ++c) {
                LONG index[2] = {rowLow + r, columnLow + c};
                OwnedVariant cell;
                if (FAILED(SafeArrayGetElement(block, index, &cell.v))) {
                    error = L"a cell of a result array cannot be read";
                    return false;
                }
                if ((cell.v.vt & VT_ARRAY) != 0) {
                    error = L"a result array inside a result array";
                    return false;
                }
                if (!Unpack(cell.v, values.cells[static_cast<std::size_t>(r * columns + c)], error)) return false;
            }
        }
        to = Variant::Array(std::move(values));
        return true;
    }

    bool Unpack(VARIANT& from, Variant& to, std::wstring& error) const {
        if ((from.vt & VT_ARRAY) != 0) return UnpackArray(from, to, error);
        switch (from.vt) {
        case VT_EMPTY: case VT_NULL: to = Variant(); return true;
        case VT_I2: to = Variant::I2(from.iVal); return true;
        case VT_I4: to = Variant::I4(from.lVal); return true;
        case VT_BOOL: to = Variant::Bool(from.boolVal != VARIANT_FALSE); return true;
        case VT_R8: to = Variant::R8(from.dblVal); return true;
        case VT_ERROR: to = Variant::Error(static_cast<std::uint32_t>(from.scode)); return true;
        case VT_BSTR:
            to = Variant::Text(from.bstrVal != nullptr ? std::wstring(from.bstrVal, SysStringLen(from.bstrVal)) : std::wstring());
            return true;
        case VT_DISPATCH:
            if (from.pdispVal == nullptr) { to = Variant(); return true; }
            from.pdispVal->AddRef();
            to = Variant::Dispatch(std::make_shared<ComObject>(from.pdispVal, apartment_));
            return true;
        default: {
            // Other numbers (and dates, as their serial number) come as a double.
            OwnedVariant number;
            if (SUCCEEDED(VariantChangeType(&number.v, &from, 0, VT_R8))) {
                to = Variant::R8(number.v.dblVal);
                return true;
            }
            error = L"a result of variant type " + std::to_wstring(from.vt) + L" cannot be used";
            return false;
        }
        }
    }

    IDispatch* object_;
    ApartmentPtr apartment_;
};

}  // namespace

DispatchPtr CreateServerObject(const std::wstring& progId, std::wstring& error) {
    try {
        auto apartment = std::make_shared<Apartment>();
        if (!apartment->Usable()) {
            error = L"COM cannot be initialised (" + HresultText(apartment->Status()) + L")";
            return nullptr;
        }
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
        if (FAILED(hr)) {
            error = L"no automation object is registered as " + progId + L" (" + HresultText(hr) + L")";
            return nullptr;
        }
        IDispatch* object = nullptr;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
        if (FAILED(hr) || object == nullptr) {
            error = L"the automation object " + progId + L" cannot be started (" + HresultText(hr) + L")";
            return nullptr;
        }
        return std::make_shared<ComObject>(object, std::move(apartment));
    } catch (...) {
        error = L"out of memory";
        return nullptr;
    }
}

}  // namespace automation
