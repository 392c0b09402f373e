// The subset of the dialog framework the plug-in uses: the application object, modal dialogs
// from a template with controls addressed by id, the framework message box and the module-state
// switch. Names follow the framework's, so the Windows build maps them onto the real one.
#pragma once

#include <map>
#include <string>

using BOOL = int;
using UINT = unsigned int;
using INT_PTR = long long;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT MB_OK = 0x0;

class CWinApp {
public:
    explicit CWinApp(const wchar_t* appName = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance();
};

class CDialog {
public:
    explicit CDialog(UINT templateId);
    virtual ~CDialog();

    // Runs the dialog until EndDialog; the session's dialog actions drive it off Windows.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    UINT TemplateId() const { return templateId_; }

    // Control state, by control id.
    void SetDlgItemText(int id, const std::wstring& text);
    std::wstring GetDlgItemText(int id) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void EnableDlgItem(int id, BOOL enable);
    BOOL IsDlgItemEnabled(int id) const;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();                         // IDOK: EndDialog(IDOK)
    virtual void OnCancel();                     // IDCANCEL and the caption's close button
    // A click on a control other than OK and Cancel; true when handled.
    virtual BOOL OnCommand(UINT id);
    virtual BOOL OnDoubleClick(UINT id);

private:
    friend struct DialogDriver;
    UINT templateId_;
    bool ended_ = false;
    int result_ = IDCANCEL;
    std::map<int, std::wstring> texts_;
    std::map<int, UINT> checks_;
    std::map<int, BOOL> disabled_;
};

int AfxMessageBox(const wchar_t* text, UINT type = MB_OK);

// Makes the module's own resources current for its lifetime (AFX_MANAGE_STATE).
class ModuleStateGuard {
public:
    ModuleStateGuard();
    ~ModuleStateGuard();
    ModuleStateGuard(const ModuleStateGuard&) = delete;
    ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;
};
