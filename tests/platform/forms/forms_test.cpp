// Forms on a private desktop: the window record follows the properties, loading, showing and
// unloading fire their events, modal forms nest with timers running, the end of the session
// unloads every form with reason 2, and bad property values change nothing.
#include <gtest/gtest.h>

#include "platform/forms/message_box.h"
#include "tests/platform/forms/forms_world.h"

namespace nb::forms::testing {
namespace {

using desktop::testing::WaitFor;

// Follows one dialog through its whole life: no window before Load, a hidden one after it, a
// visible one after Show and none again after Unload. In between, property changes are checked
// against the window itself, not just against the value the control reports.
TEST_F(FormsTest, WindowsCarryTheStandardClassesAndFollowTheProperties) {
  SampleDialog dialog(*app_);
  Form& form = *dialog.form;
  EXPECT_EQ(form.hwnd(), nullptr);
  ASSERT_TRUE(form.Load().ok());
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"load"}));
  EXPECT_FALSE(IsWindowVisible(form.hwnd()));
  EXPECT_EQ(ClassOf(form.hwnd()), "ThunderRTFormDC");
  // The form is a top-level window owned by the program's main window, which carries the program
  // title.
  EXPECT_EQ(GetWindow(form.hwnd(), GW_OWNER), app_->main_window());
  EXPECT_EQ(ClassOf(app_->main_window()), "ThunderRTMain");
  EXPECT_EQ(TextOf(app_->main_window()), "Veltrex Test");

  // Frames, options, check boxes and command buttons share the class "Button", and labels share
  // "Static" with the other two display controls, so the class alone does not tell the kind.
  const struct {
    Control* control;
    const char* window_class;
  } kinds[] = {{dialog.name_label, "Static"}, {dialog.name, "Edit"},      {dialog.mode, "Button"},
               {dialog.automatic, "Button"},  {dialog.verbose, "Button"}, {dialog.kinds, "ListBox"},
               {dialog.size, "ComboBox"},     {dialog.preview, "Static"}, {dialog.status, "Static"},
               {dialog.ok, "Button"}};
  for (const auto& kind : kinds)
    EXPECT_EQ(ClassOf(kind.control->hwnd()), kind.window_class) << kind.control->name();
  // A timer has no window even when its form is loaded, so code that walks the controls must
  // expect a null handle.
  EXPECT_EQ(dialog.ticker->hwnd(), nullptr);
  // Options in the frame are its windows' children.
  EXPECT_EQ(GetParent(dialog.automatic->hwnd()), dialog.mode->hwnd());
  EXPECT_EQ(GetParent(dialog.verbose->hwnd()), form.hwnd());

  ASSERT_TRUE(dialog.name->SetText("Duvivez").ok());
  EXPECT_EQ(TextOf(dialog.name->hwnd()), "Duvivez");
  ASSERT_TRUE(dialog.ok->Set("Caption", "&Go").ok());
  EXPECT_EQ(TextOf(dialog.ok->hwnd()), "&Go");
  ASSERT_TRUE(dialog.name->Set("Enabled", "False").ok());
  EXPECT_FALSE(IsWindowEnabled(dialog.name->hwnd()));
  ASSERT_TRUE(dialog.verbose->Set("Visible", "0").ok());
  // The form is not shown yet, so IsWindowVisible would be false whatever the control's setting.
  // The style bit shows the control's own state.
  EXPECT_EQ(GetWindowLongA(dialog.verbose->hwnd(), GWL_STYLE) & static_cast<LONG>(WS_VISIBLE), 0);
  // Twips to pixels: 15 a pixel, to the nearest.
  ASSERT_TRUE(dialog.name->Move(1200, 120, 3007, 300).ok());
  // 3007 / 15 is 200.47, which gives 200 pixels, and 300 / 15 gives 20.
  const RECT rect = RectOf(dialog.name->hwnd());
  EXPECT_EQ(rect.right - rect.left, 200);
  EXPECT_EQ(rect.bottom - rect.top, 20);
  // The property keeps the exact twips it was given; reading it back from the window would give
  // 200 * 15 = 3000.
  EXPECT_EQ(dialog.name->Get("Width").value(), "3007");

  // Centred on the default 1024 x 768 screen.
  ASSERT_TRUE(form.Center().ok());
  // The form is 6000 x 4500 twips, so left is (15360 - 6000) / 2 = 4680 and top is (11520 - 4500)
  // / 2 = 3510.
  EXPECT_EQ(form.left(), (1024 * 15 - 6000) / 2);
  EXPECT_EQ(form.top(), (768 * 15 - 4500) / 2);
  // Left of 4680 twips is 312 pixels.
  EXPECT_EQ(RectOf(form.hwnd()).left, TwipsToPixels(form.left()));

  ASSERT_TRUE(form.Show().ok());
  EXPECT_TRUE(IsWindowVisible(form.hwnd()));
  // Activation is delivered through the message loop, so the condition pumps messages each time it
  // is tried. Comparing with 1 also catches a second activation seen by then.
  EXPECT_TRUE(WaitFor([&] {
    app_->DoEvents();
    return std::count(dialog.events.begin(), dialog.events.end(), "activate") == 1;
  }));
  EXPECT_NE(std::find(dialog.events.begin(), dialog.events.end(), "paint"), dialog.events.end());
  EXPECT_EQ(dialog.preview->drawing(), (std::vector<std::string>{"line 0 0 100 100"}));

  // The result has two layers: ok() says the call worked, and the bool says whether the form
  // really went away.
  Result<bool> unloaded = form.Unload();
  ASSERT_TRUE(unloaded.ok());
  EXPECT_TRUE(*unloaded);
  EXPECT_EQ(dialog.events.back(), "unload");
  // Reason 1 stands for an unload asked for by code. The question has to come directly before the
  // unload event.
  EXPECT_EQ(dialog.events[dialog.events.size() - 2], "queryunload 1");
  EXPECT_EQ(form.hwnd(), nullptr);
  // A control of an unloaded form fails cleanly.
  EXPECT_EQ(dialog.name->SetText("x").code(), kErrObjectUnloaded);
  EXPECT_EQ(dialog.name->Get("Text").code(), kErrObjectUnloaded);
  EXPECT_EQ(dialog.kinds->AddItem("x").code(), kErrObjectUnloaded);
}

TEST_F(FormsTest, ScreenSizeComesFromTheWorld) {
  // A value counts as a whole or not at all: a missing height, a zero, an oversized width or a
  // third number gives the full 1024 x 768 default, never a mix of both. The "x" may be in either
  // case.
  const struct {
    const char* value;
    int width;
    int height;
  } cases[] = {{"800x600", 800, 600},   {"1280X1024", 1280, 1024}, {"", 1024, 768},
               {"800", 1024, 768},      {"0x600", 1024, 768},      {"99999x600", 1024, 768},
               {"800x600x2", 1024, 768}};
  for (const auto& c : cases) {
    setenv("NB_SCREEN", c.value, 1);
    EXPECT_EQ(ScreenSizeFromEnvironment(), std::make_pair(c.width, c.height)) << c.value;
  }
  setenv("NB_SCREEN", "800x600", 1);
  Application small("Small");
  // The variable is removed before the sizes are read, which shows that the program took them when
  // it was constructed. It also keeps the setting from reaching later tests.
  unsetenv("NB_SCREEN");
  // 800 * 15 = 12000 and 600 * 15 = 9000 twips.
  EXPECT_EQ(small.screen_width(), 12000);
  EXPECT_EQ(small.screen_height(), 9000);
}

TEST_F(FormsTest, QueryUnloadCancelKeepsTheFormAndTheCloseCommandIsReasonZero) {
  SampleDialog dialog(*app_);
  Form& form = *dialog.form;
  std::vector<int> reasons;
  bool refuse = true;
  // The handler reads refuse at each call, so the same handler first keeps the form and later lets
  // it go.
  form.on_query_unload = [&](int& cancel, int reason) {
    reasons.push_back(reason);
    cancel = refuse ? 1 : 0;
  };
  ASSERT_TRUE(form.Show().ok());
  Result<bool> unloaded = form.Unload();
  ASSERT_TRUE(unloaded.ok());
  // A refused unload is not an error: the call is ok and carries false.
  EXPECT_FALSE(*unloaded);
  EXPECT_TRUE(form.loaded());
  EXPECT_TRUE(IsWindow(form.hwnd()));

  // The window's close command, as automation posts it.
  ASSERT_TRUE(PostMessageA(form.hwnd(), WM_CLOSE, 0, 0));
  // The posted close is handled here, while refuse is still true, so the form survives it.
  app_->DoEvents();
  EXPECT_TRUE(form.loaded());
  refuse = false;
  ASSERT_TRUE(PostMessageA(form.hwnd(), WM_CLOSE, 0, 0));
  // The handle is saved before the messages run, because hwnd() is null once the form is unloaded
  // and IsWindow needs the old value.
  const HWND window = form.hwnd();
  app_->DoEvents();
  EXPECT_FALSE(form.loaded());
  EXPECT_FALSE(IsWindow(window));
  // The direct Unload call gave 1, and each of the two posted closes gave 0.
  EXPECT_EQ(reasons, (std::vector<int>{1, 0, 0}));
  // An Unload event that cancels keeps the form too.
  SampleDialog second(*app_);
  second.form->on_unload = [](int& cancel) { cancel = 1; };
  ASSERT_TRUE(second.form->Load().ok());
  // Here the question is not refused, but the later Unload event is, and that is still early
  // enough to keep the window.
  EXPECT_FALSE(second.form->Unload().value());
  EXPECT_TRUE(second.form->loaded());
}

TEST_F(FormsTest, EndOfSessionAsksEveryFormWithReasonTwoThenUnloadsThemAll) {
  SampleDialog first(*app_);
  SampleDialog second(*app_);
  std::vector<std::string> order;
  for (SampleDialog* dialog : {&first, &second}) {
    Form* form = dialog->form.get();
    // The form pointer is captured by value because it is a local of this loop pass; a reference
    // to it would dangle when the event fires. The shared order list outlives both handlers and is
    // captured by reference.
    form->on_query_unload = [&order, form](int& cancel, int reason) {
      order.push_back("query " + form->caption() + " " + std::to_string(reason));
      cancel = 1;  // not honoured when the session ends
    };
    form->on_unload = [&order, form](int&) { order.push_back("unload " + form->caption()); };
  }
  ASSERT_TRUE(first.form->SetCaption("one").ok());
  ASSERT_TRUE(second.form->SetCaption("two").ok());
  ASSERT_TRUE(first.form->Show().ok());
  ASSERT_TRUE(second.form->Show().ok());
  app_->EndSession();
  // Both questions come before the first unload, so each form is asked while the other is still
  // loaded.
  EXPECT_EQ(order,
            (std::vector<std::string>{"query one 2", "query two 2", "unload one", "unload two"}));
  EXPECT_FALSE(first.form->loaded());
  EXPECT_FALSE(second.form->loaded());
  // Once the session has ended, Run returns with the end-of-session code instead of waiting for
  // messages.
  EXPECT_EQ(app_->Run(), kEndOfSessionExit);
}

// Runs two modal loops inside each other. The outer timer presses the outer OK, whose handler
// shows the inner form modally; the inner timer then ticks in the nested loop until it sends
// Enter. The inner Show returns, the handler hides the outer form, and the outer Show returns to
// the test.
TEST_F(FormsTest, ModalFormsNestWithTheOwnerDisabledAndTimersRunning) {
  SampleDialog outer(*app_);
  SampleDialog inner(*app_);
  ASSERT_TRUE(inner.form->SetCaption("Inner").ok());
  ASSERT_TRUE(inner.ticker->SetInterval(20).ok());
  int ticks = 0;
  bool outer_was_disabled = false;
  inner.ticker->on_timer = [&] {
    ++ticks;
    // Overwritten at each tick, so the check after the loops sees the state at the latest one.
    outer_was_disabled = !IsWindowEnabled(outer.form->hwnd());
    if (ticks == 1)  // the close command of a form behind a modal one does nothing
      PostMessageA(outer.form->hwnd(), WM_CLOSE, 0, 0);
    // Focus goes to the inner OK first, so Enter presses that button. Three ticks prove that the
    // timer keeps running inside the modal loop.
    if (ticks == 3)
      (void)inner.ok->SetFocus().ok(), (void)app_->SendKeys("~").ok();  // Enter: OK hides it
  };
  bool inner_returned = false;
  // A failed ASSERT in this lambda leaves just the lambda, not the test; inner_returned is what
  // tells the test body that the handler got past the inner Show.
  outer.ok->on_click = [&] {
    ASSERT_TRUE(inner.ticker->SetEnabled(true).ok());
    // Blocks until the inner form is hidden, which is why the form is expected to be invisible
    // right after it.
    ASSERT_TRUE(inner.form->Show(true).ok());
    inner_returned = true;
    EXPECT_FALSE(inner.form->visible());
    (void)outer.form->Hide().ok();
  };
  // The outer form's own timer shows the inner one from within the outer modal loop.
  ASSERT_TRUE(outer.ticker->SetInterval(10).ok());
  // The timer turns itself off before pressing OK. Press does not return while the inner form is
  // up, and a further tick in that time would press OK again.
  outer.ticker->on_timer = [&] {
    (void)outer.ticker->SetEnabled(false).ok();
    outer.ok->Press();
  };
  // Must be started before the modal Show, which does not return until the outer form is hidden.
  ASSERT_TRUE(outer.ticker->SetEnabled(true).ok());
  ASSERT_TRUE(outer.form->Show(true).ok());
  EXPECT_TRUE(inner_returned);
  // A lower bound, since more ticks may arrive before the Enter key is handled.
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(outer_was_disabled);
  // The owner has to be enabled again after the inner form closes, or it would ignore the user
  // when next shown.
  EXPECT_TRUE(IsWindowEnabled(outer.form->hwnd()));
  EXPECT_TRUE(outer.form->loaded());
  // The close command posted at the first tick must not even have raised the question on the
  // disabled outer form.
  EXPECT_EQ(std::count(outer.events.begin(), outer.events.end(), "queryunload 0"), 0);
  EXPECT_EQ(std::count(inner.events.begin(), inner.events.end(), "ok"), 1);
  // Showing a visible form modally is refused.
  ASSERT_TRUE(outer.form->Show().ok());
  // The form is already up from the plain Show above, and a modal Show is not allowed to take it
  // over.
  EXPECT_EQ(outer.form->Show(true).code(), kErrAlreadyShown);
}

TEST_F(FormsTest, PropertyValuesOutOfRangeAreRefusedAndChangeNothing) {
  SampleDialog dialog(*app_);
  ASSERT_TRUE(dialog.form->Load().ok());
  // One item makes the list bounds tight: ListIndex 1 is just past the end, and -2 is just below
  // -1, which means no selection.
  ASSERT_TRUE(dialog.kinds->AddItem("one").ok());
  // The rows separate the kinds of refusal: a number out of range, text that does not convert, an
  // unknown property, one that can never be set, one that is fixed once the form is loaded, and a
  // bad array index.
  const struct {
    Control* control;
    const char* property;
    const char* value;
    int error;
  } cases[] = {
      {dialog.ticker, "Interval", "65536", kErrInvalidPropertyValue},
      {dialog.ticker, "Interval", "-1", kErrInvalidPropertyValue},
      {dialog.verbose, "Value", "3", kErrInvalidPropertyValue},
      {dialog.verbose, "Value", "-1", kErrInvalidPropertyValue},
      {dialog.name_label, "Alignment", "3", kErrInvalidPropertyValue},
      {dialog.name, "Width", "-15", kErrInvalidPropertyValue},
      {dialog.name, "Height", "-1", kErrInvalidPropertyValue},
      {dialog.name, "Left", "3000000000", kErrInvalidPropertyValue},
      {dialog.name, "SelStart", "-1", kErrInvalidPropertyValue},
      {dialog.name, "TabIndex", "-1", kErrInvalidPropertyValue},
      {dialog.kinds, "ListIndex", "1", kErrInvalidPropertyValue},
      {dialog.kinds, "ListIndex", "-2", kErrInvalidPropertyValue},
      {dialog.size, "Style", "3", kErrInvalidPropertyValue},
      {dialog.name, "Width", "wide", kErrTypeMismatch},
      {dialog.name, "Enabled", "maybe", kErrTypeMismatch},
      {dialog.name, "Colour", "red", kErrNoSuchProperty},
      {dialog.kinds, "ListCount", "4", kErrPropertyReadOnly},
      {dialog.kinds, "Sorted", "True", kErrReadOnlyAtRunTime},
      {dialog.kinds, "List(-1)", "x", kErrInvalidArrayIndex},
      {dialog.kinds, "List(x)", "x", kErrSubscript},
  };
  for (const auto& c : cases) {
    // The control's whole property list is read before and after, so a refused value that disturbs
    // some other property is caught too.
    const std::vector<std::string> names = c.control->properties().Names();
    std::vector<std::string> before;
    for (const std::string& name : names)
      before.push_back(c.control->Get(name).value());
    EXPECT_EQ(c.control->Set(c.property, c.value).code(), c.error)
        << c.control->name() << "." << c.property << " = " << c.value;
    std::vector<std::string> after;
    for (const std::string& name : names)
      after.push_back(c.control->Get(name).value());
    EXPECT_EQ(after, before) << c.control->name() << "." << c.property;
  }
  // The window record did not move either.
  EXPECT_EQ(RectOf(dialog.name->hwnd()).right - RectOf(dialog.name->hwnd()).left, 200);
  // In range, the boundary values hold.
  EXPECT_TRUE(dialog.ticker->Set("Interval", "65535").ok());
  // 2 is the top of the range for a check box, just as 3 and -1 above lie on either side of it.
  EXPECT_TRUE(dialog.verbose->Set("Value", "2").ok());
  EXPECT_EQ(dialog.name->Get("Text").value(), "");
}

TEST_F(FormsTest, ChoosingAnOptionClearsTheOthersOfItsContainerOnly) {
  SampleDialog dialog(*app_);
  Form& form = *dialog.form;
  // These two are added to the form itself, while optAuto and optManual sit in the frame, which
  // gives two independent groups.
  OptionButton* loose_a = form.Add<OptionButton>("optA");
  OptionButton* loose_b = form.Add<OptionButton>("optB");
  ASSERT_TRUE(form.Load().ok());
  ASSERT_TRUE(loose_a->SetValue(true).ok());
  ASSERT_TRUE(dialog.automatic->SetValue(true).ok());
  EXPECT_TRUE(loose_a->value());  // another container
  ASSERT_TRUE(dialog.manual->Set("Value", "True").ok());
  EXPECT_FALSE(dialog.automatic->value());
  EXPECT_TRUE(dialog.manual->value());
  EXPECT_TRUE(loose_a->value());
  // Press acts like the user's click: it chooses optB and clears optA, its neighbour on the form,
  // but leaves the frame's choice alone.
  loose_b->Press();
  EXPECT_FALSE(loose_a->value());
  EXPECT_TRUE(loose_b->value());
  EXPECT_TRUE(dialog.manual->value());
  // Choosing an option from code raises its click event too, but optAuto gets none when optManual
  // clears it.
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"load", "click optAuto", "click optManual"}));
}

TEST_F(FormsTest, ListOperations) {
  // One list operation and the code it must return, 0 for success. The index is not used by "add"
  // and "clear", nor the item by "remove", "clear" and "index".
  struct Step {
    const char* op;  // add, insert, remove, clear, index
    const char* item;
    int index;
    int error;
  };
  // Each case gives the steps, then the items and the selection that must be left, where -1 means
  // nothing selected. A step that fails must leave both as they were.
  const struct {
    const char* name;
    bool sorted;
    std::vector<Step> steps;
    std::vector<std::string> items;
    int list_index;
  } cases[] = {
      {"appends in order", false, {{"add", "b", 0, 0}, {"add", "a", 0, 0}}, {"b", "a"}, -1},
      {"sorted ignores case",
       true,
       {{"add", "b", 0, 0}, {"add", "C", 0, 0}, {"add", "a", 0, 0}, {"add", "B", 0, 0}},
       {"a", "b", "B", "C"},
       -1},
      {"insert at index", false, {{"add", "a", 0, 0}, {"insert", "z", 0, 0}}, {"z", "a"}, -1},
      {"insert at the end", false, {{"add", "a", 0, 0}, {"insert", "z", 1, 0}}, {"a", "z"}, -1},
      {"insert past the end", false, {{"add", "a", 0, 0}, {"insert", "z", 2, 5}}, {"a"}, -1},
      {"insert below zero", false, {{"insert", "z", -1, 5}}, {}, -1},
      {"remove", false, {{"add", "a", 0, 0}, {"add", "b", 0, 0}, {"remove", "", 0, 0}}, {"b"}, -1},
      {"remove out of range", false, {{"add", "a", 0, 0}, {"remove", "", 1, 5}}, {"a"}, -1},
      {"selection follows an insert before it",
       false,
       {{"add", "a", 0, 0}, {"index", "", 0, 0}, {"insert", "z", 0, 0}},
       {"z", "a"},
       1},
      {"removing the selection clears it",
       false,
       {{"add", "a", 0, 0}, {"add", "b", 0, 0}, {"index", "", 1, 0}, {"remove", "", 1, 0}},
       {"a"},
       -1},
      {"removing before the selection moves it",
       false,
       {{"add", "a", 0, 0}, {"add", "b", 0, 0}, {"index", "", 1, 0}, {"remove", "", 0, 0}},
       {"b"},
       0},
      {"clear", false, {{"add", "a", 0, 0}, {"index", "", 0, 0}, {"clear", "", 0, 0}}, {}, -1},
      {"index out of range", false, {{"add", "a", 0, 0}, {"index", "", 1, 380}}, {"a"}, -1},
  };
  for (const auto& c : cases) {
    // A new form for each case keeps items and selection from carrying over.
    Form form(*app_, "ListForm");
    ListBox* list = form.Add<ListBox>("lstItems");
    // Sorted has to be set before Load, as it is read-only at run time.
    ASSERT_TRUE(list->SetSorted(c.sorted).ok());
    ASSERT_TRUE(form.Load().ok());
    for (const Step& step : c.steps) {
      // Made a std::string so that the comparisons below look at the text and not at the pointers.
      const std::string op = step.op;
      Status status;
      if (op == "add")
        status = list->AddItem(step.item);
      else if (op == "insert")
        status = list->AddItem(step.item, step.index);
      else if (op == "remove")
        status = list->RemoveItem(step.index);
      else if (op == "clear")
        status = list->Clear();
      else
        status = list->SetListIndex(step.index);
      // Code 5 is for a bad position in an insert or remove, and 380 for a ListIndex out of range.
      EXPECT_EQ(status.code(), step.error) << c.name << ": " << op;
    }
    // In the sorted case b, C, a, B ends as a, b, B, C: "B" equals "b" without case and goes after
    // the one already there.
    EXPECT_EQ(list->items(), c.items) << c.name;
    // The selection stays with its item, not its number. With "a" selected at 0, inserting "z" at
    // 0 moves it to 1; with "b" at 1, removing index 0 moves it to 0.
    EXPECT_EQ(list->list_index(), c.list_index) << c.name;
    EXPECT_EQ(list->Get("ListCount").value(), std::to_string(c.items.size())) << c.name;
    // Reading one past the last item gives an empty string, not an error.
    EXPECT_EQ(list->Get("List(" + std::to_string(c.items.size()) + ")").value(), "") << c.name;
    // The window record carries the selected item.
    EXPECT_EQ(TextOf(list->hwnd()), list->text()) << c.name;
  }
}

TEST_F(FormsTest, ComboBoxTextAndStyles) {
  Form form(*app_, "ComboForm");
  ComboBox* free_text = form.Add<ComboBox>("cmbFree");
  ComboBox* pick = form.Add<ComboBox>("cmbPick");
  // The style is chosen before Load, since the same call is refused once the form is loaded.
  ASSERT_TRUE(pick->SetStyle(kComboDropDownList).ok());
  std::vector<std::string> changes;
  free_text->on_change = [&] { changes.push_back(free_text->text()); };
  ASSERT_TRUE(form.Load().ok());
  EXPECT_EQ(pick->SetStyle(kComboDropDown).code(), kErrReadOnlyAtRunTime);
  for (ComboBox* combo : {free_text, pick}) {
    ASSERT_TRUE(combo->AddItem("Letter").ok());
    ASSERT_TRUE(combo->AddItem("Legal").ok());
  }
  ASSERT_TRUE(free_text->SetText("A4").ok());
  ASSERT_TRUE(free_text->SetListIndex(1).ok());
  // Typed text need not be in the list, and both setting the text and choosing an item raise a
  // change event.
  EXPECT_EQ(changes, (std::vector<std::string>{"A4", "Legal"}));
  EXPECT_EQ(TextOf(free_text->hwnd()), "Legal");
  // A drop-down list takes just the text of one of its items, so "A4" is refused and nothing is
  // selected.
  EXPECT_EQ(pick->SetText("A4").code(), kErrPropertyReadOnly);
  EXPECT_EQ(pick->list_index(), -1);
  ASSERT_TRUE(pick->SetText("legal").ok());
  EXPECT_EQ(pick->list_index(), 1);
  // "legal" is matched without regard to case, and the text takes the item's own spelling.
  EXPECT_EQ(pick->text(), "Legal");
}

TEST_F(FormsTest, AutoSizedLabelTakesTheSizeOfItsCaption) {
  Form form(*app_, "LabelForm");
  // Set on the form before the label is added; the label is later found to be bold without being
  // told so itself.
  ASSERT_TRUE(form.Set("FontBold", "True").ok());
  Label* label = form.Add<Label>("lblFreq");
  ASSERT_TRUE(label->SetCaption("W").ok());
  ASSERT_TRUE(form.Load().ok());
  ASSERT_TRUE(label->Set("AutoSize", "True").ok());
  EXPECT_TRUE(label->font_bold());
  const int64_t one = label->width();
  EXPECT_EQ(label->height(), 195);  // MS Sans Serif 8.25: 13 pixels
  ASSERT_TRUE(label->SetCaption("WW").ok());
  // With AutoSize on, a new caption resizes the label at once. Two equal letters are exactly twice
  // as wide as one.
  EXPECT_EQ(label->width(), 2 * one);
  EXPECT_EQ(label->width(), label->TextWidth("WW").value());
  EXPECT_EQ(RectOf(label->hwnd()).right - RectOf(label->hwnd()).left, TwipsToPixels(2 * one));
}

TEST_F(FormsTest, ServicesMsgBoxAppActivateClipboard) {
  RecordingMessageBoxes boxes;
  // Sends message boxes to the recorder while scope lives. The recorder is declared first, so it
  // is destroyed after the scope that points to it.
  ScopedMessageBoxes scope(&boxes);
  EXPECT_EQ(app_->MsgBox("Delete?", kMbYesNo), kIdYes);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // No title was passed, so the box gets the program's own.
  EXPECT_EQ(boxes.boxes[0].title, "Veltrex Test");

  SampleDialog dialog(*app_);
  ASSERT_TRUE(dialog.form->SetCaption("Veltrex Duvivez - Settings").ok());
  ASSERT_TRUE(dialog.form->Show().ok());
  SampleDialog other(*app_);
  ASSERT_TRUE(other.form->SetCaption("Other").ok());
  ASSERT_TRUE(other.form->Show().ok());
  // The form shown last is active, so the AppActivate call below has a real change to make.
  EXPECT_EQ(GetActiveWindow(), other.form->hwnd());
  // The text is shorter than the caption and in another case: the start of a caption is enough to
  // find the window.
  ASSERT_TRUE(app_->AppActivate("veltrex duvivez").ok());
  EXPECT_EQ(GetActiveWindow(), dialog.form->hwnd());
  EXPECT_EQ(app_->AppActivate("Nobody").code(), kErrInvalidCall);

  ASSERT_TRUE(app_->SetClipboardText("c:\\conv\\in").ok());
  EXPECT_EQ(app_->ClipboardText(), "c:\\conv\\in");
  ASSERT_TRUE(app_->ClearClipboard().ok());
  EXPECT_EQ(app_->ClipboardText(), "");
}

}  // namespace
}  // namespace nb::forms::testing

namespace nb::forms::testing {
namespace {

TEST_F(FormsTest, DoubleClickAndAFormThatOutlivesTheProgram) {
  // Held by pointer so that the test decides the order of destruction and can let the form outlive
  // the program.
  auto form = std::make_unique<Form>(*app_, "LateForm");
  ListBox* list = form->Add<ListBox>("lstItems");
  int double_clicks = 0;
  list->on_dbl_click = [&] { ++double_clicks; };
  ASSERT_TRUE(form->Show().ok());
  ASSERT_TRUE(PostMessageA(list->hwnd(), 0x0203, 0, 0));  // WM_LBUTTONDBLCLK
  // The double click was posted, not sent, so the handler runs when the messages are pumped here.
  app_->DoEvents();
  EXPECT_EQ(double_clicks, 1);
  app_.reset();  // the program goes first: its forms are unloaded and cannot come back
  EXPECT_FALSE(form->loaded());
  // The form drops its pointer to the program, so later calls can report an error instead of using
  // a destroyed object.
  EXPECT_EQ(form->app(), nullptr);
  EXPECT_EQ(form->Show().code(), kErrInvalidCall);
  EXPECT_EQ(list->TextWidth("x").code(), kErrInvalidCall);
  // The form and its list are destroyed with no program left, so their clean-up must not depend on
  // one.
  form.reset();
}

}  // namespace
}  // namespace nb::forms::testing
