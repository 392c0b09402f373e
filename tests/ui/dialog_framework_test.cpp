// The dialog framework stand-in: modal dialogs played from queued session actions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dialogs/framework.h"
#include "platform/dialogs/session.h"
#include "ui_fixture.h"

namespace {

// Plays scripted sessions against modal dialogs and checks what comes out: the DoModal result, the
// lines that the dialog's handlers append to a shared log, and the events in the transcript. The
// actions are queued before DoModal starts, and the innermost open dialog takes the next one, so a
// nested dialog carries on with the script of its parent. Templates have to be registered before a
// dialog can open, which the fixture does in SetUp. A dialog that runs out of actions is closed as
// if it had been cancelled.
constexpr UINT kOuter = 900;
constexpr UINT kInner = 901;
// These numbers appear literally in the expected log lines, for example "outer command 10 checked
// 1" for kCheck, so renumbering a control means editing those strings too.
constexpr int kCheck = 10, kNested = 11, kEdit = 12, kLabel = 13, kDisabled = 14, kSwatch = 15;

ControlTemplate Control(int id, ControlKind kind, const wchar_t* caption, int x, int y) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.caption = caption;
    c.x = x;
    c.y = y;
    c.cx = 50;
    c.cy = 14;
    return c;
}

void AddTestTemplates() {
    DialogTemplate outer;
    outer.id = kOuter;
    outer.caption = L"Outer";
    outer.cx = 200;
    outer.cy = 120;
    outer.controls = {
        Control(kEdit, ControlKind::Edit, L"", 10, 10),
        Control(kCheck, ControlKind::AutoCheckBox, L"Check", 10, 30),
        Control(kNested, ControlKind::PushButton, L"Nested", 70, 30),
        Control(kLabel, ControlKind::Label, L"라벨", 10, 50),
        Control(kDisabled, ControlKind::PushButton, L"Off", 70, 50),
        Control(kSwatch, ControlKind::NotifyStatic, L"", 130, 50),
        Control(IDOK, ControlKind::DefPushButton, L"OK", 40, 90),
        Control(IDCANCEL, ControlKind::PushButton, L"Cancel", 100, 90),
    };
    AddDialogTemplate(outer);
    // The inner dialog is a copy with the same control ids, so an id in an action does not say
    // which dialog is meant; that depends on which one is open when the action is taken.
    DialogTemplate inner = outer;
    inner.id = kInner;
    inner.caption = L"Inner";
    AddDialogTemplate(inner);
}

// Records every handler call as a line, so a table row can state the whole conversation.
class RecordingDlg : public CDialog {
public:
    // The log is held by reference and must outlive the dialog. Nested dialogs write to the same
    // vector, which keeps the lines of both in the order they happened.
    explicit RecordingDlg(UINT id, std::vector<std::string>& log) : CDialog(id), log_(log) {}
    bool consumeKeys = false;
    bool refuseCancel = false;

    BOOL PreTranslateMessage(MSG* msg) override {
        // Returning TRUE without calling the base class ends the handling of the key, so Enter
        // does not become OK and Escape does not become Cancel.
        if (consumeKeys) {
            log_.push_back("key " + std::to_string(msg->wParam));
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        EnableDlgItem(kDisabled, FALSE);
        log_.push_back(Name() + " init");
        return TRUE;
    }
    void OnOK() override {
        log_.push_back(Name() + " ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        log_.push_back(Name() + " cancel");
        // The base call is what closes the dialog. The line above is logged either way, so a
        // refused cancel still shows in the log.
        if (!refuseCancel) CDialog::OnCancel();
    }
    BOOL OnCommand(UINT id) override {
        // The state is read for every id, not just checkboxes; a push button or static reports 0,
        // as in "outer command 11 checked 0".
        log_.push_back(Name() + " command " + std::to_string(id) + " checked " +
                       std::to_string(IsDlgButtonChecked(static_cast<int>(id))));
        if (id == kNested) {
            // The inner dialog runs to its end inside this handler, so its lines fall between the
            // outer dialog's command line and the result line below.
            RecordingDlg inner(kInner, log_);
            const INT_PTR result = inner.DoModal();
            // Logs one star per wide character instead of the text itself, so "안녕" becomes "**".
            // The edit is read after DoModal has returned, so its text must survive the closing.
            log_.push_back("inner returned " + std::to_string(result) + " edit " +
                           std::string(inner.GetDlgItemText(kEdit).size(), '*'));
        }
        return TRUE;
    }
    BOOL OnDoubleClick(UINT id) override {
        log_.push_back(Name() + " dblclick " + std::to_string(id));
        return TRUE;
    }

private:
    std::string Name() const { return TemplateId() == kOuter ? "outer" : "inner"; }
    std::vector<std::string>& log_;
};

class FrameworkTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        AddTestTemplates();
    }
    // Queues the actions first, then runs either the caller's dialog or a plain outer one. Pass a
    // dialog when flags must be set beforehand.
    INT_PTR Run(const std::vector<DialogAction>& actions, RecordingDlg* dialog = nullptr) {
        QueueDialogActions(actions);
        RecordingDlg own(kOuter, log_);
        return (dialog ? *dialog : own).DoModal();
    }
    std::vector<std::string> log_;
};

TEST_F(FrameworkTest, ActionsDriveTheHandlers) {
    struct Row {
        const char* name;
        std::vector<DialogAction> actions;
        INT_PTR result;
        std::vector<std::string> log;
    };
    // Rows that never close the dialog themselves end in "outer cancel" and IDCANCEL because the
    // queue runs out. In the nested row with text, the first click opens the inner dialog, IDOK
    // closes that one with 1, and only the final IDCANCEL reaches the outer dialog.
    const std::vector<Row> rows = {
        {"OK button", {Click(IDOK)}, IDOK, {"outer init", "outer ok"}},
        {"Cancel button", {Click(IDCANCEL)}, IDCANCEL, {"outer init", "outer cancel"}},
        {"run-out closes as the caption's close button", {}, IDCANCEL, {"outer init", "outer cancel"}},
        {"Enter presses the default button", {Key("enter")}, IDOK, {"outer init", "outer ok"}},
        {"Escape cancels", {Key("escape")}, IDCANCEL, {"outer init", "outer cancel"}},
        {"a checkbox toggles before its handler runs",
         {Click(kCheck), Click(kCheck)},
         IDCANCEL,
         {"outer init", "outer command 10 checked 1", "outer command 10 checked 0", "outer cancel"}},
        {"Space clicks the control clicked last",
         {Click(kCheck), Key("space")},
         IDCANCEL,
         {"outer init", "outer command 10 checked 1", "outer command 10 checked 0", "outer cancel"}},
        {"a disabled control ignores clicks", {Click(kDisabled), DoubleClick(kDisabled)}, IDCANCEL,
         {"outer init", "outer cancel"}},
        {"labels, edits and unknown ids send nothing", {Click(kLabel), Click(kEdit), Click(4242)}, IDCANCEL,
         {"outer init", "outer cancel"}},
        {"a notifying static reports a double click after its click",
         {DoubleClick(kSwatch)},
         IDCANCEL,
         {"outer init", "outer command 15 checked 0", "outer dblclick 15", "outer cancel"}},
        {"a double click on a checkbox is two clicks",
         {DoubleClick(kCheck)},
         IDCANCEL,
         {"outer init", "outer command 10 checked 1", "outer command 10 checked 0", "outer cancel"}},
        {"a nested dialog takes the actions that follow",
         {Click(kNested), Text(kEdit, "안녕"), Click(IDOK), Click(IDCANCEL)},
         IDCANCEL,
         {"outer init", "outer command 11 checked 0", "inner init", "inner ok", "inner returned 1 edit **",
          "outer cancel"}},
        {"a nested dialog closes as Cancel when the actions run out",
         {Click(kNested)},
         IDCANCEL,
         {"outer init", "outer command 11 checked 0", "inner init", "inner cancel", "inner returned 2 edit ",
          "outer cancel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log_.clear();
        EXPECT_EQ(Run(row.actions), row.result);
        EXPECT_EQ(log_, row.log);
        // An action left over here would be played into the next row's dialog.
        EXPECT_EQ(PendingDialogActions(), 0u);
    }
}

TEST_F(FrameworkTest, TranscriptShowsEveryDialogOpenAndClose) {
    Run({Click(kNested), Click(IDOK), Click(IDCANCEL)});
    // The inner dialog closes first: 1 is its IDOK, 2 is the outer dialog's IDCANCEL.
    const std::vector<std::string> expected = {"dialogOpened 900", "dialogOpened 901", "dialogClosed 1",
                                               "dialogClosed 2"};
    EXPECT_EQ(EventLines(), expected);
}

TEST_F(FrameworkTest, TextGoesOnlyIntoEnabledEdits) {
    RecordingDlg dialog(kOuter, log_);
    QueueDialogActions({Text(kEdit, "초과 2.5"), Text(kLabel, "no"), Text(4242, "no")});
    dialog.DoModal();
    EXPECT_EQ(dialog.GetDlgItemText(kEdit), L"초과 2.5");
    EXPECT_EQ(dialog.GetDlgItemText(kLabel), L"라벨");
    // Focus stays on the edit because the two ignored text actions do not move it.
    EXPECT_EQ(dialog.GetFocusId(), kEdit);
}

TEST_F(FrameworkTest, DialogTakesOnlyTheActionsItNeeds) {
    EXPECT_EQ(Run({Click(IDOK), Click(IDCANCEL)}), IDOK);
    EXPECT_EQ(PendingDialogActions(), 1u);
    // The return value is the number of actions dropped, here the unused Cancel click.
    EXPECT_EQ(ClearDialogActions(), 1u);
}

TEST_F(FrameworkTest, ConsumedKeysNeverReachTheDefaultHandling) {
    RecordingDlg dialog(kOuter, log_);
    dialog.consumeKeys = true;
    // Enter alone would have given IDOK. The result is IDCANCEL because both keys are swallowed
    // and the queue then runs out.
    EXPECT_EQ(Run({Key("enter"), Key("escape")}, &dialog), IDCANCEL);
    const std::vector<std::string> expected = {"outer init", "key 13", "key 27", "outer cancel"};
    EXPECT_EQ(log_, expected);
}

TEST_F(FrameworkTest, DialogThatRefusesCancelStillClosesWhenActionsRunOut) {
    RecordingDlg dialog(kOuter, log_);
    dialog.refuseCancel = true;
    EXPECT_EQ(Run({Click(IDCANCEL)}, &dialog), IDCANCEL);
    // The first cancel is the click and the second comes from the run-out. The handler refuses
    // both, yet DoModal still returns IDCANCEL instead of waiting forever.
    const std::vector<std::string> expected = {"outer init", "outer cancel", "outer cancel"};
    EXPECT_EQ(log_, expected);
}

TEST_F(FrameworkTest, MissingTemplateFailsWithoutOpening) {
    RecordingDlg dialog(4711, log_);
    QueueDialogActions({Click(IDOK)});
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(events_.empty());
    // The queued click is untouched, which shows that the failure comes before any action is
    // taken.
    EXPECT_EQ(PendingDialogActions(), 1u);
}

TEST_F(FrameworkTest, MessageBoxGoesToTheTranscriptAndAnswersOk) {
    EXPECT_EQ(AfxMessageBox(L"Morvel.xls 파일에 문제가 있습니다."), IDOK);
    // ASSERT stops the test here, since indexing an empty events_ below would be undefined.
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].kind, "frameworkMessageBox");
    EXPECT_EQ(events_[0].text, "Morvel.xls 파일에 문제가 있습니다.");
}

TEST_F(FrameworkTest, ScreenshotWritesAPngAndNothingElse) {
    const std::string file = (folder_ / "outer.png").string();
    Run({Click(kCheck), Screenshot(file)});
    std::ifstream in(file, std::ios::binary);
    // Zero-filled so that a missing or short file fails the comparison instead of reading garbage.
    // The letters "PNG" are bytes 1 to 3 of the signature, hence the offset.
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST_F(FrameworkTest, ScreenshotIntoMissingFolderIsReportedAndLeavesNoFile) {
    const std::string file = (folder_ / "missing" / "outer.png").string();
    // A failed screenshot does not end the session: the click after it still closes the dialog
    // with IDOK.
    EXPECT_EQ(Run({Screenshot(file), Click(IDOK)}), IDOK);
    bool reported = false;
    // Looks through all events for an error naming the path, because the transcript also holds the
    // opening and closing of the dialog.
    for (const qev::TranscriptEvent& e : events_)
        if (e.kind == "error" && e.text.find(file) != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

}  // namespace
