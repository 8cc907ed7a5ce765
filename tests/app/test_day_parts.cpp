// The parts of a marking day that need no desktop: where our windows go, the
// pause key's text, and the record's dialog and the folder its save offers.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/pause_hotkey.h"
#include "app/record_dialog.h"
#include "app/record_saver.h"
#include "settings/settings.h"
#include "app/window_placement.h"
#include "noise_frame.h"
#include "record/zero_record.h"

using namespace blankwatch;

namespace {

bool inside(const ScreenRegion& window, const ScreenRegion& area)
{
    return window.x >= area.x && window.y >= area.y && window.x + window.width <= area.x + area.width &&
           window.y + window.height <= area.y + area.height;
}

const std::vector<ScreenRegion> ONE_SCREEN = {{0, 0, 1920, 1040}};
const std::vector<ScreenRegion> TWO_SCREENS = {{0, 0, 1920, 1040}, {1920, 0, 1280, 984}};

struct PlacementCase {
    const char* what;
    std::vector<ScreenRegion> areas;
    KeepClear keep;
    int expected_area;  // the index of the monitor it must land on
};

TEST(WindowPlacement, BesideTheRegionOnItsMonitorWheneverThereIsRoom)
{
    const int w = 420;
    const int h = 600;
    const std::vector<PlacementCase> cases = {
        {"room on the right", ONE_SCREEN, {{100, 100, 800, 700}, ScreenPoint{1000, 900}}, 0},
        {"room only on the left", ONE_SCREEN, {{600, 50, 1300, 950}, ScreenPoint{1800, 1000}}, 0},
        {"room only below", ONE_SCREEN, {{0, 0, 1920, 400}, ScreenPoint{10, 10}}, 0},
        {"the point where the right side is", ONE_SCREEN, {{100, 100, 800, 300}, ScreenPoint{1100, 300}}, 0},
        {"no point yet", ONE_SCREEN, {{700, 0, 600, 1040}, std::nullopt}, 0},
        {"the region's monitor is full", TWO_SCREENS, {{0, 0, 1920, 1040}, ScreenPoint{960, 1000}}, 1},
        {"the region on the second monitor", TWO_SCREENS, {{2000, 100, 600, 500}, ScreenPoint{2700, 800}}, 1},
        // Most of it lies on the second monitor.
        {"a region across both", TWO_SCREENS, {{1700, 200, 600, 400}, ScreenPoint{1800, 900}}, 1},
    };
    for (const PlacementCase& c : cases) {
        const ScreenPoint at = place_beside(w, h, c.keep, c.areas);
        const ScreenRegion window{at.x, at.y, w, h};
        EXPECT_TRUE(leaves_clear(window, c.keep)) << c.what << ": " << to_string(window);
        EXPECT_TRUE(inside(window, c.areas[static_cast<std::size_t>(c.expected_area)]))
            << c.what << ": " << to_string(window);
    }
}

TEST(WindowPlacement, WithoutRoomNeverOverThePointAndLeastOverTheRegion)
{
    // The region fills all but a strip on the right that the window can't fit in.
    const KeepClear keep{{0, 0, 1700, 1040}, ScreenPoint{1800, 500}};
    const ScreenPoint at = place_beside(420, 600, keep, ONE_SCREEN);
    const ScreenRegion window{at.x, at.y, 420, 600};
    EXPECT_TRUE(leaves_clear(window, KeepClear{{-100, -100, 1, 1}, keep.point})) << to_string(window);
    EXPECT_TRUE(inside(window, ONE_SCREEN[0])) << to_string(window);
    // Flush with the right edge it would cover the point: just left of the point instead.
    EXPECT_EQ(at.x, 1800 - PLACEMENT_GAP - 1 - 420);
}

TEST(WindowPlacement, TheStripTakesTheFirstFreeCornerBottomRightFirst)
{
    const int w = 340;
    const int h = 40;
    EXPECT_EQ(place_in_corner(w, h, {{100, 100, 800, 600}, ScreenPoint{1000, 800}}, ONE_SCREEN),
              (ScreenPoint{1920 - w, 1040 - h}));
    // Region in the bottom right: bottom left next.
    EXPECT_EQ(place_in_corner(w, h, {{1000, 500, 920, 540}, ScreenPoint{1500, 300}}, ONE_SCREEN),
              (ScreenPoint{0, 1040 - h}));
    // The point in the bottom left too: the top right.
    EXPECT_EQ(place_in_corner(w, h, {{1000, 500, 920, 540}, ScreenPoint{100, 1030}}, ONE_SCREEN),
              (ScreenPoint{1920 - w, 0}));
    // A region filling the screen's whole width at the bottom and top edges: no corner is free, yet the
    // strip finds room beside it.
    const KeepClear full_width{{0, 0, 1920, 900}, ScreenPoint{960, 450}};
    const ScreenPoint at = place_in_corner(w, h, full_width, ONE_SCREEN);
    EXPECT_TRUE(leaves_clear({at.x, at.y, w, h}, full_width)) << to_string(at);
}

TEST(PauseHotkey, PortableTextIsReadIntoOneChord)
{
    struct Case {
        const char* text;
        HotkeyChord chord;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"Pause", {HOTKEY_PAUSE}, "Pause"},
        {"F8", {HOTKEY_F1 + 7}, "F8"},
        {"Ctrl+Alt+P", {'P', true, true, false}, "Ctrl+Alt+P"},
        {"ctrl+alt+p", {'P', true, true, false}, "Ctrl+Alt+P"},
        {"Shift+F12", {HOTKEY_F1 + 11, false, false, true}, "Shift+F12"},
        {"Alt+9", {'9', false, true, false}, "Alt+9"},
        {"Ctrl+Shift+PgDown", {HOTKEY_PAGE_DOWN, true, false, true}, "Ctrl+Shift+PgDown"},
        {"ScrollLock", {HOTKEY_SCROLL_LOCK}, "ScrollLock"},
    };
    for (const Case& c : cases) {
        HotkeyChord chord;
        ASSERT_NO_THROW(chord = parse_pause_hotkey(c.text, "config.json")) << c.text;
        EXPECT_EQ(chord, c.chord) << c.text;
        EXPECT_EQ(hotkey_text(chord).toStdString(), c.shown) << c.text;
        EXPECT_TRUE(hotkey_key_supported(chord.key)) << c.text;
    }
}

TEST(PauseHotkey, TextsThatAreNoSingleUsableKeyAreRefusedNamingTheKey)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "不是一个按键"},
        {"Ctrl+", "不是一个按键"},
        {"Pasue", "不是一个按键"},
        {"F8, F9", "几个先后按下的键"},
        {"Meta+F8", "Windows 键"},
        {"P", "打字用的键"},
        {"Shift+7", "打字用的键"},
        {"Esc", "不能用作暂停键"},
        {"Space", "不能用作暂停键"},
        {"F30", "不能用作暂停键"},
    };
    for (const auto& [text, cause] : cases) {
        try {
            parse_pause_hotkey(text, "my.json");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const SettingsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("my.json"), std::string::npos) << message;
            EXPECT_NE(message.find("PAUSE_HOTKEY"), std::string::npos) << message;
            EXPECT_NE(message.find(cause), std::string::npos) << text << ": " << message;
        }
    }
}

TEST(PauseHotkey, TextsFromTheFileAreShownEscapedAndCut)
{
    struct Case {
        const char* name;
        std::string file;      // the settings file as written
        std::string shown;     // how the message quotes the value
        std::string cause;
    };
    const std::string base = R"({"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1, "PAUSE_HOTKEY": )";
    const Case cases[] = {
        {"nul_inside", base + R"("F8\u0000F9"})", R"("F8\u0000F9")", "控制字符"},
        {"nul_first", base + R"("\u0000"})", R"("\u0000")", "控制字符"},
        {"line_break", base + R"("F8\nF9"})", R"("F8\nF9")", "控制字符"},
        {"very_long", base + "\"" + std::string(10000, 'F') + "\"}", "\"" + std::string(40, 'F') + "\"…（共 10000 个字符",
         "不是一个按键"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = "(accepted)";
        try {
            parse_pause_hotkey(take_watch_settings(parse_settings_text(c.file)).pause_hotkey, "config.json");
        } catch (const SettingsError& error) {
            message = error.what();
        }
        EXPECT_NE(message.find("PAUSE_HOTKEY"), std::string::npos) << message;
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        // Whole to its end, and short enough to read in a box.
        EXPECT_EQ(message.find('\0'), std::string::npos);
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_LT(message.size(), 400U) << message;
    }
}

TEST(PauseHotkey, SettingsKeyIsOptionalAndMustBeAString)
{
    SettingsJson settings = {{"BLANK_THRESHOLD", 0.95}, {"CHECK_INTERVAL", 0.5}};
    EXPECT_EQ(take_watch_settings(settings).pause_hotkey, "Pause");
    EXPECT_NO_THROW(parse_pause_hotkey(DEFAULT_PAUSE_HOTKEY, "config.json"));
    settings["PAUSE_HOTKEY"] = "Ctrl+Alt+F9";
    EXPECT_EQ(take_watch_settings(settings).pause_hotkey, "Ctrl+Alt+F9");
    settings["PAUSE_HOTKEY"] = 8;
    try {
        take_watch_settings(settings);
        ADD_FAILURE() << "a number was taken for the key";
    } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("字符串"), std::string::npos) << error.what();
    }
}

TEST(RecordDialog, ATidyGridOfPicturesOfOneSize)
{
    // A wide region: its pictures are short, and the rows must be too.
    const ScreenRegion region{0, 0, 800, 200};
    ZeroRecord record;
    for (int i = 1; i <= 7; ++i) {
        // Every other page busy enough to be kept smaller than the others.
        const GrayFrame frame = i % 2 == 0 ? noise_frame(800, 200, static_cast<unsigned>(i), 200, 40.0)
                                           : GrayFrame{800, 200, std::vector<std::uint8_t>(800 * 200, 240)};
        record.add(ZeroEntry{1, i, QDateTime::currentDateTime(), region, ScreenPoint{5, 5}, {}, {}},
                   make_thumbnail(frame));
    }
    ASSERT_LT(QImage::fromData(record.entries()[1].png, "PNG").width(), 480) << "the busy page is kept smaller";
    RecordDialog dialog(record, nullptr);
    dialog.resize(760, 700);
    dialog.show();
    QCoreApplication::processEvents();
    auto* list = dialog.findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    const QSize picture = record_picture_size(region);
    EXPECT_EQ(picture, QSize(300, 76));
    std::set<int> tops;
    std::set<int> lefts;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const auto pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_EQ(pixmap.size(), picture) << "row " << row;
        const QRect cell = list->visualRect(index);
        tops.insert(cell.top());
        lefts.insert(cell.left());
    }
    // Columns and rows at even steps, a row no taller than its picture and text.
    ASSERT_GE(tops.size(), 2u);
    ASSERT_GE(lefts.size(), 2u);
    const int pitch = *std::next(tops.begin()) - *tops.begin();
    EXPECT_LE(pitch, picture.height() + 4 * list->fontMetrics().lineSpacing() + 24);
    EXPECT_GE(pitch, picture.height() + list->fontMetrics().lineSpacing());
    for (auto at = std::next(tops.begin()); at != tops.end(); ++at) {
        EXPECT_EQ(*at - *std::prev(at), pitch);
    }
    for (auto at = std::next(lefts.begin()); at != lefts.end(); ++at) {
        EXPECT_EQ(*at - *std::prev(at), *std::next(lefts.begin()) - *lefts.begin());
    }
}

TEST(RecordSaver, TheFolderOfferedAlwaysExists)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString used = home.filePath(QStringLiteral("记录"));
    ASSERT_TRUE(QDir().mkpath(used));
    struct Case {
        const char* what;
        QString last_used;
        QString offered;
    };
    const std::vector<Case> cases = {
        {"nothing saved yet: home, not a Documents folder that may not exist", QString(), home.path()},
        {"the last folder used", used, used},
        {"the last folder gone since", home.filePath(QStringLiteral("已删除")), home.path()},
        {"a file, not a folder", home.filePath(QStringLiteral("config.json")), home.path()},
    };
    QFile file(home.filePath(QStringLiteral("config.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const Case& c : cases) {
        EXPECT_EQ(QDir(record_folder_to_offer(c.last_used)).canonicalPath(), QDir(c.offered).canonicalPath()) << c.what;
        EXPECT_TRUE(QFileInfo(record_folder_to_offer(c.last_used)).isDir()) << c.what;
    }
    qputenv("HOME", old_home);
}

}  // namespace
