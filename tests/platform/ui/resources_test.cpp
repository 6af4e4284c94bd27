// The string table and images by name: parsing, lookups and their fallbacks, and the app's own
// resource files.
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/ui/image_store.h"
#include "platform/ui/resources.h"
#include "platform/ui/string_table.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk::platform::ui {
namespace {

// The source mixes a block comment, a line comment, an entry with no spaces around "=", escaped
// quotes and a newline escape, and two entries on one line, so one parse covers each form the
// parser accepts; on failure the message left in error is printed by the assertion.
TEST(StringTable, ParsesEntriesEscapesAndComments) {
  StringTable t;
  std::string error;
  ASSERT_TRUE(t.parse("/* texts */\n"
                      "\"TxtYes\" = \"Yes\";\n"
                      "// a comment\n"
                      "\"TxtQuote\"=\"say \\\"hi\\\"\\nnow\";   \"Two\" = \"on one line\";\n",
                      &error))
      << error;
  EXPECT_EQ(t.lookup("TxtYes"), "Yes");
  EXPECT_EQ(t.lookup("TxtQuote"), "say \"hi\"\nnow");
  EXPECT_EQ(t.lookup("Two"), "on one line");
  // A missing key comes back as itself.
  EXPECT_EQ(t.lookup("TxtMissing"), "TxtMissing");
  EXPECT_FALSE(t.contains("TxtMissing"));
}

// The first parse puts one entry in the table, which every bad parse below must leave in place.
TEST(StringTable, SyntaxErrorChangesNothing) {
  StringTable t;
  ASSERT_TRUE(t.parse("\"A\" = \"1\";"));
  // The bad inputs in turn lack the closing semicolon, lack the "=", leave a value unterminated,
  // leave the key unquoted, and leave a block comment open.
  for (const char* bad : {"\"B\" = \"2\"", "\"B\" \"2\";", "\"B\" = \"unterminated;", "B = \"2\";", "/* open"}) {
    SCOPED_TRACE(bad);
    std::string error;
    EXPECT_FALSE(t.parse(bad, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t.lookup("A"), "1");
    // A size of 1 after each failure shows that no entry parsed before the error was kept, so a
    // parse either takes all of its input or none of it.
    EXPECT_EQ(t.size(), 1u);
  }
}

TEST(StringTable, LocalizedStringUsesTheInstalledTable) {
  testing::UiHarness h;  // installs an empty table
  // localizedString reads whatever table is installed at the moment of the call, so a key set
  // after one lookup is seen by the next.
  EXPECT_EQ(localizedString("TxtSelectTrack"), "TxtSelectTrack");
  h.strings().set("TxtSelectTrack", "Pick");
  EXPECT_EQ(localizedString("TxtSelectTrack"), "Pick");
}

TEST(Images, NameThenNamePlusPngElseNull) {
  test::TempDir dir;
  // One file is written with the extension and one without, so both lookup paths have something to
  // find.
  ASSERT_TRUE(Image::filled(3, 2, Color::red(), "")->bitmap().writePNG(dir / "plain.png"));
  ASSERT_TRUE(Image::filled(4, 4, Color::blue(), "")->bitmap().writePNG(dir / "odd"));
  FolderImageProvider folder(dir.path());
  // The provider is a local, so it is uninstalled at the end of the test to keep later tests from
  // reaching it.
  setImageProvider(&folder);
  ImagePtr a = imageNamed("plain");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->size(), (Size{3, 2}));
  EXPECT_EQ(imageNamed("plain.png")->size(), (Size{3, 2}));
  // "odd" exists only as a file with no extension, so this succeeds on the exact name alone.
  ASSERT_NE(imageNamed("odd"), nullptr);  // the exact name wins
  EXPECT_EQ(imageNamed("missing"), nullptr);
  EXPECT_EQ(imageNamed(""), nullptr);
  // Names never leave the folder.
  ASSERT_TRUE(Image::filled(1, 1, Color::red(), "")->bitmap().writePNG(dir / "../velk-outside.png"));
  EXPECT_EQ(imageNamed("../velk-outside.png"), nullptr);
  std::remove((dir / "../velk-outside.png").c_str());
  // A file that is no PNG is no image.
  ASSERT_TRUE(test::writeFile(dir / "broken.png", "not a png"));
  EXPECT_EQ(imageNamed("broken"), nullptr);
  setImageProvider(nullptr);
}

TEST(Images, StretchableKeepsCapsAndRGBXIgnoresTheFourthByte) {
  auto img = Image::filled(20, 19, Color::red());
  auto s = img->stretchable(4, 9);
  EXPECT_EQ(s->caps().left, 4);
  EXPECT_EQ(s->caps().top, 9);
  // These values fit width or height minus the first cap minus one: 20 - 4 - 1 = 15 and 19 - 9 - 1
  // = 9, leaving a middle one pixel wide and one pixel high.
  EXPECT_EQ(s->caps().right, 15);
  EXPECT_EQ(s->caps().bottom, 9);
  EXPECT_EQ(s->size(), img->size());

  const uint8_t rgbx[8] = {255, 0, 0, 0, 0, 0, 255, 77};
  // The stride of 8 bytes holds the row's two pixels of four bytes each.
  auto px = Image::fromRGBX(rgbx, 2, 1, 8);
  ASSERT_NE(px, nullptr);
  // Both expected colours have alpha 1: the fourth byte of each pixel does not reach the alpha
  // channel.
  EXPECT_EQ(px->bitmap().colorAt(0, 0), Color(1, 0, 0, 1));
  EXPECT_EQ(px->bitmap().colorAt(1, 0), Color(0, 0, 1, 1));
  EXPECT_EQ(Image::fromRGBX(nullptr, 2, 1, 8), nullptr);
}

TEST(AppResources, StringTableParsesAndNamedImagesExist) {
  StringTable t;
  std::string error;
  // Reads the app's shipped table from the resources folder rather than an inline string, so a
  // syntax error in that file fails here.
  ASSERT_TRUE(t.loadFile(test::resourcesDir() + "/strings/Localizable.strings", &error)) << error;
  for (const char* key : {"TxtSelectTrack", "TxtSelectSubtitle", "MenuCancel", "BtnBack", "TxtYes"})
    EXPECT_TRUE(t.contains(key)) << key;

  FolderImageProvider folder(test::resourcesDir() + "/images");
  for (const char* name : {"Bgtop.png", "Bgbottom.png", "progressbar.png", "progressbarfill.png", "son.png",
                           "soff.png", "knob.png", "bluebar.png", "whitebar.png", "Background0.png",
                           "Background6.png", "HueSaturationGradient.png", "Iconfolder.png", "radio.png",
                           "audio.png"}) {
    // The provider is asked directly with the full file name, extension included, so no name
    // fallback is involved.
    ImagePtr img = folder.load(name);
    ASSERT_NE(img, nullptr) << name;
    EXPECT_GT(img->size().width, 0) << name;
  }
  // The progress bar's caps (4 and 9, 3 and 8) leave a middle to stretch.
  EXPECT_GT(folder.load("progressbar.png")->size().height, 10);
  EXPECT_GT(folder.load("progressbarfill.png")->size().height, 9);
}

}  // namespace
}  // namespace velk::platform::ui
