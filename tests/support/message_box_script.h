// The message-box seam's script, shared by the fixtures: the boxes a test expects,
// in order, with their answers, and the boxes that were shown. A box nobody expected
// fails the test and is answered as a user would dismiss it.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "toolkit/desktop.h"

namespace qv::test {

struct ShownBox {
  std::string text;
  int kind;
};

class MessageBoxScript {
 public:
  void expect(std::string text, int kind, int answer) {
    expected_.push_back({std::move(text), kind, answer});
  }

  int answer(const std::string& text, int kind) {
    shown_.push_back({text, kind});
    if (expected_.empty()) {
      ADD_FAILURE() << "unexpected message box (kind " << kind << "): \"" << text << "\"";
      return kind == tk::kMbOkCancelExclamation ? tk::kAnswerCancel : tk::kAnswerOk;
    }
    const Expected e = expected_.front();
    expected_.pop_front();
    if (!e.text.empty()) {
      EXPECT_EQ(text, e.text) << "message box text";
    }
    EXPECT_EQ(kind, e.kind) << "kind of the box \"" << text << "\"";
    return e.answer;
  }

  // At the end of a test: every scripted box must have been shown.
  void checkAllShown() const {
    for (const Expected& e : expected_)
      ADD_FAILURE() << "scripted message box never shown: \"" << e.text << "\"";
  }

  const std::vector<ShownBox>& shown() const { return shown_; }

 private:
  struct Expected {
    std::string text;
    int kind;
    int answer;
  };
  std::deque<Expected> expected_;
  std::vector<ShownBox> shown_;
};

}  // namespace qv::test
