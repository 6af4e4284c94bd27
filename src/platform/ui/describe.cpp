/*
 * Builds the describe() text by a depth-first walk. Each visible view writes one line with its
 * class, frame, identifier, tag, alpha and turn, plus one type-specific detail taken from the
 * first matching cast. Its subviews then follow, indented two spaces deeper.
 */
#include "platform/ui/describe.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace velk::platform::ui {

namespace {
std::string num(float v) {
  char buf[32];
  // %g drops trailing zeros, so 10.0 prints as "10" and 0.5 as "0.5".
  std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
  return buf;
}

void walk(const View& v, int depth, std::ostringstream& out) {
  // Returning before the recursion leaves out the whole subtree, not just this view.
  if (v.isHidden() || v.alpha() < 0.01f) return;
  Rect f = v.frame();
  out << std::string(depth * 2, ' ') << v.className() << " (" << num(f.x()) << "," << num(f.y()) << ","
      << num(f.width()) << "," << num(f.height()) << ")";
  if (!v.identifier().empty()) out << " id=" << v.identifier();
  if (v.tag() != 0) out << " tag=" << v.tag();
  if (v.alpha() < 1) out << " alpha=" << num(v.alpha());
  // A turned view's frame is its bounds' extent in the superview; the turn says which way.
  if (v.transformAngle() != 0) out << " turned=" << num(std::round(v.transformAngle() * 180 / std::numbers::pi_v<float>));
  // Only the first matching branch prints, so a view that passes several of these casts shows the
  // earlier type's details.
  if (auto* l = dynamic_cast<const Label*>(&v)) {
    out << " \"" << l->text() << "\"";
  } else if (auto* b = dynamic_cast<const Button*>(&v)) {
    if (!b->currentTitle().empty()) out << " \"" << b->currentTitle() << "\"";
    if (b->currentImage() && !b->currentImage()->name().empty()) out << " image=" << b->currentImage()->name();
    if (b->currentBackgroundImage() && !b->currentBackgroundImage()->name().empty())
      out << " background=" << b->currentBackgroundImage()->name();
    if (!b->isEnabled()) out << " disabled";
  } else if (auto* t = dynamic_cast<const TextField*>(&v)) {
    // Secure text is shown as a run of '*' with the text's length, hiding its content.
    out << " text=\"" << (t->isSecureTextEntry() ? std::string(t->text().size(), '*') : t->text()) << "\"";
    if (t->isEditing()) out << " editing";
  } else if (auto* tv = dynamic_cast<const TextView*>(&v)) {
    out << " \"" << tv->text() << "\"";
  } else if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
    if (iv->image() && !iv->image()->name().empty()) out << " image=" << iv->image()->name();
  } else if (auto* s = dynamic_cast<const Slider*>(&v)) {
    out << " value=" << num(s->value());
  } else if (auto* p = dynamic_cast<const ProgressView*>(&v)) {
    out << " progress=" << num(p->progress());
  } else if (auto* c = dynamic_cast<const TableViewCell*>(&v)) {
    if (c->isSelected()) out << " selected";
  }
  if (!v.isUserInteractionEnabled()) out << " no-touch";
  out << "\n";
  // Each level adds two spaces of indent, because depth + 1 feeds the std::string(depth * 2, ' ')
  // prefix.
  for (const auto& s : v.subviews()) walk(*s, depth + 1, out);
}
}  // namespace

std::string describe(const View& view) {
  std::ostringstream out;
  // The root gets no indent; a hidden or nearly transparent root gives an empty string.
  walk(view, 0, out);
  return out.str();
}

}  // namespace velk::platform::ui
