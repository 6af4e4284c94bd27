/*
 * Builds and fills one row of the file list for a file or a folder. makeCell creates the tagged
 * subviews once, and generateTableViewCellWithItem finds them again by tag on every call, whether
 * the cell is new or reused. All visibility, text and frame changes happen inside one animation
 * block, so the shift into check mode animates. The delegate supplies check mode, the simple list
 * and the marked flags; with no delegate all three are off. Folder rows show file and folder
 * counts, and file rows show size, position and a played-share line.
 */
#include "library/j_list_view_cell.h"

#include "app/app_config.h"
#include "library/j_list_view_controller.h"
#include "library/media_item.h"
#include "library/screen_parts.h"
#include "platform/core/strformat.h"
#include "platform/fs/entry_names.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_store.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/string_table.h"
#include "platform/ui/text_metrics.h"

namespace velk {

using namespace platform::ui;

namespace {

constexpr float kCellHeight = 48;
constexpr float kCheckInset = 24;      // the row's content moves right by this in check mode
constexpr float kPadTimeShift = 150;   // the time text sits further right on a pad
const char* const kPhoneVideoSizeGap = "       ";                     // seven blanks
const char* const kPadVideoSizeGap = "                          ";    // twenty-six blanks

// A pad uses a font one or two points larger than a phone.
float nameFontSize() { return AppConfig::isPad() ? 16 : 15; }
float smallFontSize() { return AppConfig::isPad() ? 15 : 13; }

// Only the shadow offset differs between the name label, which gets {2, 2}, and the two small
// labels, which get {0, 1}.
std::shared_ptr<Label> makeTextLabel(int tag, const Font& font, const Color& color, Size shadow) {
  auto label = std::make_shared<Label>();
  label->setTag(tag);
  label->setBackgroundColor(Color::clear());
  label->setOpaque(false);
  label->setTextColor(color);
  label->setHighlightedTextColor(Color::whiteColor());
  label->setFont(font);
  label->setShadowColor(Color::black());
  label->setShadowOffset(shadow);
  return label;
}

TableViewCellPtr makeCell(JListViewController* delegate, const std::string& identifier) {
  auto cell = std::make_shared<TableViewCell>(CellStyle::Default, identifier);
  cell->setFrame(Rect(0, 0, 0, kCellHeight));
  cell->setBackgroundColor(Color::clear());
  cell->setOpaque(false);
  View& content = cell->contentView();

  auto lock = std::make_shared<ImageView>(imageNamed("Lock.png"));
  lock->setTag(JListViewCell::kTagLock);
  content.addSubview(lock);
  auto check = std::make_shared<ImageView>();
  check->setTag(JListViewCell::kTagCheck);
  content.addSubview(check);
  auto icon = std::make_shared<Button>();
  icon->setTag(JListViewCell::kTagIcon);
  // The icon is a Button with touches off, so it can show the item's image with a number title on
  // top.
  icon->setUserInteractionEnabled(false);
  content.addSubview(icon);
  content.addSubview(makeTextLabel(JListViewCell::kTagName, Font::boldSystem(nameFontSize()),
                                   Color::whiteColor(), Size{2, 2}));
  content.addSubview(makeTextLabel(JListViewCell::kTagSize, Font::system(smallFontSize()),
                                   Color::lightGray(), Size{0, 1}));
  content.addSubview(makeTextLabel(JListViewCell::kTagTime, Font::system(smallFontSize()),
                                   Color::lightGray(), Size{0, 1}));
  auto detail = std::make_shared<Button>();
  detail->setTag(JListViewCell::kTagDetail);
  // Without a delegate the detail button gets no action. With one, togglePrivate receives the
  // tapped button, whose disabled-state title is set to the row index below.
  if (delegate)
    detail->addAction(kControlEventTouchUpInside,
                      [delegate](Control& sender) { delegate->togglePrivate(static_cast<Button&>(sender)); });
  content.addSubview(detail);
  auto remainder = std::make_shared<View>();
  remainder->setTag(JListViewCell::kTagRemainderLine);
  remainder->setBackgroundColor(Color::darkGray());
  content.addSubview(remainder);
  auto played = std::make_shared<View>();
  played->setTag(JListViewCell::kTagPlayedLine);
  played->setBackgroundColor(Color::red());
  content.addSubview(played);
  return cell;
}

}  // namespace

TableViewCellPtr JListViewCell::generateTableViewCellWithItem(const std::shared_ptr<JItemData>& item,
                                                              JListViewController* delegate,
                                                              TableViewCellPtr cell, int width, int index,
                                                              const std::string& identifier,
                                                              CellAccessoryType accessory,
                                                              CellSelectionStyle selection) {
  // A null item yields null, not an empty cell.
  if (!item) return nullptr;
  if (!cell) cell = makeCell(delegate, identifier);
  View& content = cell->contentView();
  auto* lock = static_cast<ImageView*>(content.viewWithTag(kTagLock));
  auto* check = static_cast<ImageView*>(content.viewWithTag(kTagCheck));
  auto* icon = static_cast<Button*>(content.viewWithTag(kTagIcon));
  auto* name = static_cast<Label*>(content.viewWithTag(kTagName));
  auto* size = static_cast<Label*>(content.viewWithTag(kTagSize));
  auto* time = static_cast<Label*>(content.viewWithTag(kTagTime));
  auto* detail = static_cast<Button*>(content.viewWithTag(kTagDetail));
  View* remainder = content.viewWithTag(kTagRemainderLine);
  View* played = content.viewWithTag(kTagPlayedLine);

  const bool check_mode = delegate && delegate->checkMode();
  const bool simple = delegate && delegate->simpleList();
  // A row counts as marked only when its index falls inside selectedArray and the flag there is
  // set.
  const bool marked = delegate && index >= 0 && index < static_cast<int>(delegate->selectedArray().size()) &&
                      delegate->selectedArray()[index];
  const float w = static_cast<float>(width);
  const float c = check_mode ? kCheckInset : 0;
  const float pad_shift = AppConfig::isPad() ? kPadTimeShift : 0;
  const float n = nameFontSize();

  auto media = std::dynamic_pointer_cast<MediaItem>(item);
  // An item that is not a MediaItem is drawn as a plain file, and any kind other than kFile is
  // drawn as a folder.
  const int kind = media ? media->spItem() : MediaItem::kFile;
  const bool folder = kind != MediaItem::kFile;

  beginAnimations("cell shift");
  if (folder) {
    played->setHidden(true);
    remainder->setHidden(true);
    time->setHidden(false);
  } else {
    played->setHidden(false);
    remainder->setHidden(false);
    // A file's time text is hidden when there is no media or its total time is 0.
    time->setHidden(!media || media->totalTime() == 0);
  }
  // The lock shows only on a folder that has a private password set.
  lock->setHidden(!(folder && media && media->hasSetPrivate()));
  detail->setHidden(!check_mode);
  check->setHidden(!check_mode);
  // Check mode hides the time text on every row, overriding the choice made above.
  if (check_mode) time->setHidden(true);

  check->setImage(imageNamed(marked ? "checked" : "unchecked"));
  icon->setTitle(strformat("%d", item->itemIndex()), kControlStateDisabled);
  icon->setBackgroundImage(imageNamed(item->itemImage()));
  name->setText(platform::fs::printableEntryName(item->itemName()));

  if (folder) {
    // countText picks the singular or plural key for the count.
    size->setText(media ? countText(media->numberOfFiles(), "TxtFile", "TxtFiles") : std::string());
    time->setText(media ? countText(media->numberOfFolders(), "TxtFolder", "TxtFolders") : std::string());
  } else if (media) {
    // A valid video shows its size, a fixed run of blanks, then width x height, e.g. "12 MB" + gap
    // + "640x480".
    if (media->videoValid())
      size->setText(strformat("%s%s%dx%d", media->mediaSize().c_str(),
                              AppConfig::isPad() ? kPadVideoSizeGap : kPhoneVideoSizeGap, media->width(),
                              media->height()));
    else
      size->setText(media->mediaSize());
    time->setText(strformat("[%s/%s]", media->currentLocation().c_str(), media->totalLength().c_str()));
  } else {
    size->setText({});
    time->setText({});
  }
  detail->setTitle(strformat("%d", index), kControlStateDisabled);
  detail->setBackgroundImage(imageNamed("detail.png"));

  check->setFrame(Rect(5, 12, 24, 24));
  icon->setFrame(Rect(c + 5, 0, 48, 48));
  name->setFrame(Rect(c + 58, 10, w - 82 - c, n));
  size->setFrame(Rect(c + 58, 30, w - 58, n));
  if (folder) {
    time->setFrame(Rect(c + 128, 30, w - 58, n));
  } else {
    if (simple) name->setFrame(Rect(c + 38, 13, w - 82 - c, n));
    // The line runs under the time text: red for the played share, grey for the rest.
    const std::string& text = time->text();
    // The line's length is the time text's width minus 7, truncated to a whole number; empty text
    // gives -7. For a text 107 points wide and a quarter played, the red part is 25 long and the
    // grey part starts 25 further right and is 75 long.
    const float l = text.empty()
                        ? -7.0f
                        : static_cast<float>(static_cast<int>(sizeWithFont(text, Font::system(n), Size{100000, 100000}).width - 7));
    const double total = media ? media->totalTime() : 0;
    // The share is 0 when the total is 0. A nonzero total implies media is not null, so
    // dereferencing media here is reached only with an item.
    const double r = total != 0 ? media->currentTime() / total : 0;
    const float played_w = static_cast<float>(l * r);
    // The time text and its line start at 208, plus 24 in check mode and plus 150 on a pad.
    const float x = pad_shift + c + 208;
    time->setFrame(Rect(x, 30, w - 58, n));
    played->setFrame(Rect(x, n + 34, played_w, 1));
    remainder->setFrame(Rect(x + played_w, n + 34, l - played_w, 1));
  }
  // The detail button and the lock share the same 24-point square, 29 points in from the right
  // edge.
  detail->setFrame(Rect(w - 29, 12, 24, 24));
  lock->setFrame(Rect(w - 29, 12, 24, 24));
  commitAnimations();

  // In the simple list only the grey part is hidden, after the animation block; the red played
  // part keeps the state set above.
  if (simple) remainder->setHidden(true);
  // The accessory and selection style are applied on every call, so a reused cell takes this row's
  // values.
  cell->setAccessoryType(accessory);
  cell->setSelectionStyle(selection);
  return cell;
}

}  // namespace velk
