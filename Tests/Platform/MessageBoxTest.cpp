// Message boxes: the presenter hook, and the standard-error fallback that
// answers with the default button.
#include <gtest/gtest.h>

#include "Platform/MessageBox.h"

using namespace Platform;

TEST(MessageBox, WithoutAPresenterTheDefaultButtonAnswers)
{
    struct Case {
        unsigned style;
        int answer;
    };
    // Without MB_DEFBUTTON2 the first button answers, and an icon bit changes nothing: MB_YESNO
    // gives IDYES, while MB_YESNO with MB_DEFBUTTON2 gives IDNO.
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDYES},
    };
    for (const Case& c : cases) {
        // Only one capture of standard error may be active at a time, so each pass ends its own
        // before the next starts.
        testing::internal::CaptureStderr();
        EXPECT_EQ(messageBox(nullptr, "100% %s %n text", "Caption", c.style), c.answer) << c.style;
        const std::string printed = testing::internal::GetCapturedStderr();
        // The text is printed literally, never used as a format.
        EXPECT_NE(printed.find("Caption: 100% %s %n text"), std::string::npos) << printed;
    }
}

TEST(MessageBox, APresenterShowsTheBoxAndGivesTheAnswer)
{
    SMessageBoxRequest seen;
    MessageBoxPresenter previous = setMessageBoxPresenter([&](const SMessageBoxRequest& request) {
        seen = request;
        return IDNO;
    });
    int owner = 0;
    // The default button here would be IDYES, so IDNO can only come from the presenter.
    EXPECT_EQ(messageBox(&owner, "Quit?", "Game", MB_YESNO), IDNO);
    EXPECT_EQ(seen.owner, &owner);
    EXPECT_EQ(seen.text, "Quit?");
    EXPECT_EQ(seen.caption, "Game");
    EXPECT_EQ(seen.style, MB_YESNO);
    // The lambda refers to the local seen, so it must not stay installed after this test returns.
    setMessageBoxPresenter(previous);
}
