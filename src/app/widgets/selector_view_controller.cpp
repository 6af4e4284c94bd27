#include "app/widgets/selector_view_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/widgets/custom_header.h"
#include "platform/ui/string_table.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_metrics.h"

namespace velk {

using namespace platform::ui;

namespace {
// The chooser's own layout: a list filling a panel-sized view.
const Rect kInitialFrame(0, 0, 240, 200);
// A default cell's text label keeps this far from the row's sides.
constexpr float kTextMargin = 10;
// Wider and higher than any text measured.
constexpr float kUnbounded = 100000;
// A row's text too wide for its row is set smaller, down to this size; still too wide there, it
// takes two lines.
constexpr float kMinRowFontSize = 12;

// The font of a default cell's text label (rows and header), read once from such a cell.
Font rowFont() {
  static const Font font = TableViewCell(CellStyle::Default, SelectorViewController::kCellIdentifier).textLabel().font();
  return font;
}
float textWidth(const std::string& text, const Font& font) {
  return sizeWithFont(text, font, Size{kUnbounded, kUnbounded}).width;
}
}  // namespace

SelectorViewController::SelectorViewController() : selectorTitle_(localizedString("TxtSelectTrack")) {}

void SelectorViewController::loadView() {
  auto root = std::make_shared<View>(kInitialFrame);
  root->setAutoresizesSubviews(true);
  selectorTable_ = std::make_shared<TableView>(Rect(Point{}, kInitialFrame.size));
  selectorTable_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->addSubview(selectorTable_);
  setView(root);
}

void SelectorViewController::viewDidLoad() {
  // The list shows over the parent's panel.
  view().setBackgroundColor(Color::clear());
  view().setOpaque(false);
  selectorTable_->setBackgroundColor(Color::clear());
  selectorTable_->setOpaque(false);
  selectorTable_->setBackgroundView(nullptr);
  selectorTable_->setDataSource(this);
  selectorTable_->setDelegate(this);
}

TableView& SelectorViewController::selectorTable() {
  view();
  return *selectorTable_;
}

void SelectorViewController::reloadSelectorList() { selectorTable().reloadData(); }

void SelectorViewController::setSelectorTitle(std::string title) {
  if (title == selectorTitle_) return;
  selectorTitle_ = std::move(title);
  if (isViewLoaded()) selectorTable_->reloadData();
}

void SelectorViewController::adjustFrameSize(Size size) {
  View& v = view();
  v.setFrame(Rect(v.frame().origin, size));
}

float SelectorViewController::fittingWidth() const {
  // Rows and header show their texts in the same font; a row's text has a margin of
  // kTextMargin on each side.
  const Font font = rowFont();
  auto width = [&](const std::string& text) { return textWidth(text, font); };
  float widest = width(selectorTitle_);
  if (useNoneOption_) widest = std::max(widest, width("None"));
  for (const std::string& name : selectorArray_) widest = std::max(widest, width(name));
  return std::ceil(widest + 2 * kTextMargin);
}

std::string SelectorViewController::textForRow(int row) const {
  if (useNoneOption_ && row == 0) return {};
  const int index = useNoneOption_ ? row - 1 : row;
  if (index < 0 || index >= static_cast<int>(selectorArray_.size())) return {};
  return selectorArray_[index];
}

int SelectorViewController::numberOfRows(TableView&, int) {
  return static_cast<int>(selectorArray_.size()) + (useNoneOption_ ? 1 : 0);
}

TableViewCellPtr SelectorViewController::cellForRow(TableView& table, const IndexPath& ip) {
  TableViewCellPtr cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(CellSelectionStyle::Blue);
    cell->textLabel().setBackgroundColor(Color::clear());
    cell->textLabel().setTextColor(Color::whiteColor());
    cell->setBackgroundColor(Color::white(0.5f, 0.5f));
  }
  const std::string text = useNoneOption_ && ip.row == 0 ? "None" : textForRow(ip.row);
  cell->textLabel().setText(text);
  // A text wider than the row is set smaller to show whole, and takes two lines past the
  // smallest size, rather than being cut.
  const float room = table.bounds().width() - 2 * kTextMargin;
  Font font = rowFont();
  while (font.size > kMinRowFontSize && textWidth(text, font) > room) font.size -= 1;
  const bool one_line = textWidth(text, font) <= room;
  cell->textLabel().setFont(font);
  cell->textLabel().setNumberOfLines(one_line ? 1 : 2);
  cell->textLabel().setLineBreakMode(one_line ? LineBreakMode::TruncateTail : LineBreakMode::WordWrap);
  return cell;
}

std::optional<float> SelectorViewController::heightForRow(TableView&, const IndexPath&) { return kRowHeight; }

std::optional<float> SelectorViewController::heightForHeader(TableView&, int) { return kHeaderHeight; }

std::shared_ptr<View> SelectorViewController::viewForHeader(TableView& table, int) {
  auto header = std::make_shared<CustomHeader>(Rect(0, 0, table.bounds().width(), kHeaderHeight));
  header->titleLabel()->setText(selectorTitle_);
  header->titleLabel()->setTextColor(Color::whiteColor());
  // Both colours fully transparent: only the title shows.
  header->setLightColor(Color::grey255(200, 0));
  header->setDarkColor(Color::grey255(128, 0));
  return header;
}

void SelectorViewController::didSelectRow(TableView&, const IndexPath& ip) {
  if (selectorParent_) selectorParent_->selectorDidSelectString(textForRow(ip.row), isSubtitle_);
}

bool SelectorViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  return o == kOrientationPortrait;
}

}  // namespace velk
