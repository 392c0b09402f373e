// The colour picker (16 swatches) and the line-type picker (10 pictures) of the settings dialog.
#pragma once

#include <string>

#include "morvel/ui/swatches.h"
#include "platform/dialogs/framework.h"

namespace morvel {

class QevStColorDlg : public CDialog {
public:
    explicit QevStColorDlg(CDialog* owner = nullptr);
    ~QevStColorDlg() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    std::wstring m_SelName = L"MAINCOLOR01";
    std::wstring m_PrevName;
    StaticBkColor m_Swatches[16];

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(UINT id) override;
    BOOL OnDoubleClick(UINT id) override;
    void OnPaint(CDC& dc) override;

private:
    void SelectKey(const std::wstring& key);
};

class QevStLTypeDlg : public CDialog {
public:
    explicit QevStLTypeDlg(CDialog* owner = nullptr);
    ~QevStLTypeDlg() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    std::wstring m_SelName = L"LINETYPE01";
    std::wstring m_PrevName;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(UINT id) override;
    BOOL OnDoubleClick(UINT id) override;
    void OnPaint(CDC& dc) override;

private:
    void SelectKey(const std::wstring& key);
};

// The picture control of a line-type key ("LINETYPE01" .. "LINETYPE10"); any other key gives 17016.
int LineTypeSwatchId(const std::wstring& key);
// The key of a picture control id; empty for an id that is no picture.
std::wstring LineTypeKeyOfSwatch(int id);
// The bitmap of a line-type key; any other key gets the solid line's.
UINT LineTypeBitmapId(const std::wstring& key);

}  // namespace morvel
