// The track chooser as the player shows it: over a dark panel, with "None" and two tracks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/widgets/selector_view_controller.h"
#include "platform/ui/string_table.h"
#include "platform/ui/view_controller.h"

namespace velk::test {

// Keeps every selection the chooser reports, in order, as its name and subtitle flag.
struct ChoiceLog : SelectorParent {
  std::vector<std::pair<std::string, bool>> choices;
  void selectorDidSelectString(const std::string& name, bool subtitle) override { choices.emplace_back(name, subtitle); }
};

struct ChooserScene {
  // Shared with the snapshot test, which compares pixels against this panel colour.
  static constexpr platform::ui::Color kPanel{0.1f, 0.1f, 0.2f, 1};

  std::shared_ptr<platform::ui::ViewController> player = std::make_shared<platform::ui::ViewController>();
  // The panel lies at (20, 80) in the player's view. Together with the chooser's (10, 10) offset,
  // the chooser's corner lands at (30, 90) in the window.
  std::shared_ptr<platform::ui::View> panel = std::make_shared<platform::ui::View>(platform::ui::Rect(20, 80, 280, 220));
  std::shared_ptr<SelectorViewController> chooser = std::make_shared<SelectorViewController>();
  ChoiceLog parent;

  // The parent, options, list and title are all set before reloadSelectorList, so the first load
  // already has the "None" row and both tracks. That makes three rows, and row 2 is "Deutsch
  // (srt)".
  ChooserScene() {
    player->view().setBackgroundColor(platform::ui::Color::black());
    panel->setBackgroundColor(kPanel);
    panel->layer().cornerRadius = 8;
    player->view().addSubview(panel);
    chooser->setSelectorParent(&parent);
    chooser->setUseNoneOption(true);
    chooser->setIsSubtitle(true);
    chooser->setSelectorArray({"English (ass)", "Deutsch (srt)"});
    chooser->setSelectorTitle(platform::ui::localizedString("TxtSelectSubtitle"));
    chooser->view().setFrame(platform::ui::Rect(10, 10, 0, 0));
    // The frame is set at (10, 10) with zero size first, and adjustFrameSize then gives it its 260
    // x 200 size.
    chooser->adjustFrameSize(platform::ui::Size{260, 200});
    panel->addSubview(chooser->viewPtr());
    chooser->reloadSelectorList();
  }
};

}  // namespace velk::test
