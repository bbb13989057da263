// Every registered picture must be an XPM that the backends can read, of the
// size its place on the screen expects, drawn in the classic VGA colours.
#include "resources/images/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/window/images.h"

namespace beepline::res {
namespace {

// The sixteen colours of a VGA screen; pictures may use these and None.
constexpr std::array<std::string_view, 16> kVgaColours = {
    "#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", "#C0C0C0",
    "#808080", "#FF0000", "#00FF00", "#FFFF00", "#0000FF", "#FF00FF", "#00FFFF", "#FFFFFF",
};

bool IsVgaColour(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return std::find(kVgaColours.begin(), kVgaColours.end(), value) != kVgaColours.end();
}

struct XpmFacts {
  int width = 0;
  int height = 0;
  int transparentPixels = 0;
};

// Reads an XPM array the way an XPM reader does: the values line
// "width height colours chars-per-pixel", one line per colour
// ("<key> c <value>"), then one row of keys per pixel row.
::testing::AssertionResult ParseXpm(window::Xpm xpm, XpmFacts* facts) {
  if (xpm == nullptr) {
    return ::testing::AssertionFailure() << "no picture registered";
  }
  int colours = 0;
  int cpp = 0;
  {
    std::istringstream values(xpm[0]);
    if (!(values >> facts->width >> facts->height >> colours >> cpp) || facts->width <= 0 ||
        facts->height <= 0 || colours <= 0 || cpp <= 0) {
      return ::testing::AssertionFailure() << "bad values line \"" << xpm[0] << "\"";
    }
  }
  std::map<std::string, bool> keys;  // key -> transparent
  for (int i = 1; i <= colours; ++i) {
    const std::string_view line = xpm[i];
    if (line.size() < static_cast<size_t>(cpp)) {
      return ::testing::AssertionFailure() << "colour line " << i << " too short";
    }
    const std::string key(line.substr(0, cpp));
    std::istringstream rest{std::string(line.substr(cpp))};
    std::string visual;
    std::string value;
    if (!(rest >> visual >> value) || visual != "c") {
      return ::testing::AssertionFailure() << "colour line \"" << line << "\" has no c value";
    }
    const bool transparent = value == "None";
    if (!transparent && !IsVgaColour(value)) {
      return ::testing::AssertionFailure() << "colour " << value << " is not a VGA colour";
    }
    if (!keys.emplace(key, transparent).second) {
      return ::testing::AssertionFailure() << "colour key '" << key << "' defined twice";
    }
  }
  for (int row = 0; row < facts->height; ++row) {
    const std::string_view pixels = xpm[1 + colours + row];
    if (pixels.size() != static_cast<size_t>(facts->width * cpp)) {
      return ::testing::AssertionFailure()
             << "row " << row << " is " << pixels.size() << " characters, not "
             << facts->width * cpp << ": \"" << pixels << "\"";
    }
    for (int x = 0; x < facts->width; ++x) {
      const auto key = keys.find(std::string(pixels.substr(x * cpp, cpp)));
      if (key == keys.end()) {
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << row << " has no colour: \"" << pixels << "\"";
      }
      facts->transparentPixels += key->second ? 1 : 0;
    }
  }
  return ::testing::AssertionSuccess();
}

struct Picture {
  const char* name;
  int id;
  int width;
  int height;
};

constexpr Picture kPictures[] = {
    {"main icon", kImageMainIcon, 32, 32},
    {"about: silent pager", kImagePagerSilent, 32, 32},
    {"about: one beep", kImagePagerBeep1, 32, 32},
    {"about: two beeps", kImagePagerBeep2, 32, 32},
    {"about: three beeps", kImagePagerBeep3, 32, 32},
    {"toolbar: open log", kImageToolOpenLog, 16, 15},
    {"toolbar: modem", kImageToolModem, 16, 15},
    {"toolbar: phone book", kImageToolPhoneBook, 16, 15},
    {"toolbar: pager", kImageToolPager, 16, 15},
    {"toolbar: user", kImageToolUser, 16, 15},
    {"toolbar: options", kImageToolOptions, 16, 15},
    {"toolbar: exit", kImageToolExit, 16, 15},
    {"toolbar: about", kImageToolAbout, 16, 15},
    {"user-defined messages", kImageUserMessages, 32, 32},
    {"saved messages: notes", kImageNotes, 32, 32},
    {"picker: open book", kImageOpenBook, 32, 32},
    {"picker: closed book", kImageClosedBook, 32, 32},
    {"reservation: watch", kImageWatch, 32, 32},
};

TEST(ResourceImages, EveryPictureIsAnXpmOfItsSize) {
  RegisterImages();
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(std::string(picture.name) + " (id " + std::to_string(picture.id) + ")");
    XpmFacts facts;
    ASSERT_TRUE(ParseXpm(window::FindImage(picture.id), &facts));
    EXPECT_EQ(facts.width, picture.width);
    EXPECT_EQ(facts.height, picture.height);
    // Icons and toolbar images are drawn on the button face or dialog
    // background; a picture without transparent pixels would cover it.
    EXPECT_GT(facts.transparentPixels, 0);
  }
}

TEST(ResourceImages, EveryIdHasAPictureOfItsOwn) {
  RegisterImages();
  std::set<window::Xpm> seen;
  for (const Picture& picture : kPictures) {
    EXPECT_TRUE(seen.insert(window::FindImage(picture.id)).second)
        << picture.name << " shows the same picture as another id";
  }
}

}  // namespace
}  // namespace beepline::res
