// Test support for the program's dialogs on a private desktop: a script of steps played by a
// timer of a hidden driver form while a dialog runs its modal loop (keys typed as a person
// types them, conditions waited for, actions on the dialog), and message boxes answered from a
// list. A script that stops making progress closes the dialog after a bounded number of ticks.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace nb::ui::testing {

class DialogDriver {
 public:
  // One step, played against the dialog shown on top: true once it is done.
  using Step = std::function<bool(forms::Form& dialog)>;

  explicit DialogDriver(forms::Application& app) : app_(app) {
    driver_ = std::make_unique<forms::Form>(app, "DriverForm");
    timer_ = driver_->Add<forms::Timer>("tmrDrive");
    (void)timer_->SetInterval(20);
    timer_->on_timer = [this] { Tick(); };
    (void)driver_->Load();
  }
  ~DialogDriver() {
    if (driver_)
      (void)driver_->Unload();
  }

  void Play(std::vector<Step> steps) {
    script_.assign(steps.begin(), steps.end());
    idle_ticks_ = 0;
  }
  bool finished() const { return script_.empty(); }

  static Step Keys(std::string keys) {
    return [keys](forms::Form& dialog) {
      EXPECT_TRUE(dialog.app()->SendKeys(keys).ok()) << keys;
      return true;
    };
  }
  static Step Until(std::function<bool(forms::Form&)> condition) { return condition; }
  static Step Do(std::function<void(forms::Form&)> action) {
    return [action](forms::Form& dialog) {
      action(dialog);
      return true;
    };
  }
  // Waits for the dialog of that name to be the one on top.
  static Step Shown(std::string name) {
    return [name](forms::Form& dialog) { return dialog.name() == name; };
  }

  // The newest loaded, visible form with the focus in it, but the driver.
  forms::Form* TopDialog() const {
    const std::vector<forms::Form*>& forms = app_.forms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
      forms::Form* form = *it;
      if (form != driver_.get() && form->loaded() && form->visible() &&
          form->active_control() != nullptr)
        return form;
    }
    return nullptr;
  }

 private:
  static constexpr int kIdleTickLimit = 500;  // 10 seconds at 20 ms

  void Tick() {
    forms::Form* dialog = TopDialog();
    if (dialog == nullptr || script_.empty())
      return;
    if (++idle_ticks_ > kIdleTickLimit) {
      ADD_FAILURE() << "script stuck in " << dialog->name() << "; closing it";
      script_.clear();
      PostMessageA(dialog->hwnd(), WM_CLOSE, 0, 0);
      return;
    }
    Step step = script_.front();
    if (step(*dialog)) {
      script_.pop_front();
      idle_ticks_ = 0;
    }
  }

  forms::Application& app_;
  std::unique_ptr<forms::Form> driver_;
  forms::Timer* timer_ = nullptr;
  std::deque<Step> script_;
  int idle_ticks_ = 0;
};

// Records every box and answers them in turn from answers (then with the default button).
class ScriptedBoxes : public forms::MessageBoxes {
 public:
  struct Box {
    std::string text;
    uint32_t style = 0;
    std::string title;
  };
  int Show(std::string_view text, uint32_t style, std::string_view title) override {
    boxes.push_back({std::string(text), style, std::string(title)});
    if (answers.empty())
      return forms::DefaultAnswer(style);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes)
      texts.push_back(box.text);
    return texts;
  }

  std::vector<Box> boxes;
  std::deque<int> answers;
};

}  // namespace nb::ui::testing
