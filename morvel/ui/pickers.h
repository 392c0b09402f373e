// The colour picker (16 swatches) and the line-type picker (10 pictures) of the settings dialog.
#pragma once

#include <string>

#include "morvel/ui/swatches.h"
#include "platform/dialogs/framework.h"

namespace morvel {

// What both pickers are: one key selected among their controls, the one before it framed too.
// A click selects, a double click selects and closes with OK.
class KeyPickerDlg : public CDialog {
public:
    using KeyOfControl = std::wstring (*)(int id);              // empty for no picker control
    using ControlOfKey = int (*)(const std::wstring& key);
    KeyPickerDlg(UINT templateId, CDialog* owner, const wchar_t* firstKey, KeyOfControl keyOf,
                 ControlOfKey controlOf);
    ~KeyPickerDlg() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    std::wstring m_SelName;
    std::wstring m_PrevName;

protected:
    BOOL OnCommand(UINT id) override;
    BOOL OnDoubleClick(UINT id) override;
    void OnPaint(CDC& dc) override;

private:
    void SelectKey(const std::wstring& key);
    KeyOfControl keyOf_;
    ControlOfKey controlOf_;
};

class QevStColorDlg : public KeyPickerDlg {
public:
    explicit QevStColorDlg(CDialog* owner = nullptr);
    ~QevStColorDlg() override;

    StaticBkColor m_Swatches[16];

protected:
    void DoDataExchange(CDataExchange* dx) override;
};

class QevStLTypeDlg : public KeyPickerDlg {
public:
    explicit QevStLTypeDlg(CDialog* owner = nullptr);
    ~QevStLTypeDlg() override;

protected:
    BOOL OnInitDialog() override;
};

// The picture control of a line-type key ("LINETYPE01" .. "LINETYPE10"); any other key gives 17016.
int LineTypeSwatchId(const std::wstring& key);
// The key of a picture control id; empty for an id that is no picture.
std::wstring LineTypeKeyOfSwatch(int id);
// The bitmap of a line-type key; any other key gets the solid line's.
UINT LineTypeBitmapId(const std::wstring& key);

}  // namespace morvel
