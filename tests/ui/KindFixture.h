#pragma once
// Support for the tests of the widget kinds built from one template line each: a root widget over
// the whole 800 x 600 screen that records every event, a stepped clock, and widgets made from
// their line's words in template order (so later lines can adopt earlier widgets).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/widgets/Widget.h"

namespace uitest {

inline double g_kindNow = 0;
inline double KindNow() { return g_kindNow; }

class KindFixture : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Widgets().timeSource = KindNow;
    g_kindNow = 0;
    root = std::make_unique<CWidgetObjet>();
    root->SetPlacement("root", 0, 0, 0, 800, 600);
    root->SetParentReceiver(&sink);
    log.clear();
  }
  void TearDown() override {
    root.reset();
    UiFixture::TearDown();
  }
  static std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  }
  // A widget of the kind from its line's words after the keyword, added to the root first.
  template <typename Kind>
  Kind* Make(const std::string& line) {
    auto* widget = new Kind(&session);
    root->AddChild(widget);
    widget->ParseParams(Words(line));
    widget->AfterParse();
    return widget;
  }
  // The values of the events of that type, in order.
  std::vector<int32_t> Values(int32_t type, const CWidgetObjet* from = nullptr) const {
    std::vector<int32_t> out;
    for (const EventSink::Event& e : sink.events)
      if (e.type == type && (!from || e.widget == from)) out.push_back(e.a);
    return out;
  }
  void Press(int32_t x, int32_t y) {
    root->OnMouseMove(x, y, 0);
    root->OnLButtonDown(x, y, 0);
  }
  void Release(int32_t x, int32_t y) { root->OnLButtonUp(x, y, 0); }
  void Frame(double now) {
    g_kindNow = now;
    root->Update();
  }

  std::unique_ptr<CWidgetObjet> root;
  EventSink sink;
  RecSession session{log, "int"};
};

}  // namespace uitest
