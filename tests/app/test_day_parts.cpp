// The parts of a marking day that need no desktop: where our windows go, the
// pause key's text, and the record of zeros with its bound and its files.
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
#include "app/zero_record.h"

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

GrayFrame noise_frame(int width, int height, unsigned seed, int mean = 235, double sigma = 12.0)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(mean, sigma);
    GrayFrame frame{width, height, {}};
    frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& p : frame.pixels) {
        p = static_cast<std::uint8_t>(std::clamp(noise(random), 0.0, 255.0));
    }
    return frame;
}

TEST(ZeroRecord, ThumbnailKeepsTheShapeAndAveragesTheArea)
{
    GrayFrame frame{1000, 1400, std::vector<std::uint8_t>(1000 * 1400, 200)};
    // The left half black: the thumbnail's left half black, its right half as it was.
    for (int y = 0; y < 1400; ++y) {
        std::fill_n(frame.pixels.begin() + y * 1000, 500, 0);
    }
    const Thumbnail thumbnail = make_thumbnail(frame);
    EXPECT_EQ(thumbnail.height, THUMBNAIL_LONG_SIDE);
    EXPECT_EQ(thumbnail.width, 343);
    EXPECT_EQ(thumbnail.pixels[10], 0);
    EXPECT_EQ(thumbnail.pixels[static_cast<std::size_t>(thumbnail.width) - 10], 200);
    // A frame within the bound stays as it is.
    const GrayFrame small = noise_frame(300, 200, 1);
    const Thumbnail same = make_thumbnail(small);
    EXPECT_EQ(same.width, 300);
    EXPECT_EQ(same.pixels, small.pixels);
    EXPECT_EQ(make_thumbnail(GrayFrame{}).width, 0);
}

TEST(ZeroRecord, ImagesStayLosslessWhereTheyFitAndWithinTheLimitWhereTheyDoNot)
{
    // A clean page fits as it is: its PNG gives back the thumbnail byte for byte.
    GrayFrame clean{480, 340, std::vector<std::uint8_t>(480 * 340, 232)};
    std::fill_n(clean.pixels.begin() + 480 * 100, 480 * 3, 20);  // a printed line
    const Thumbnail thumbnail = make_thumbnail(clean);
    const QByteArray png = encode_thumbnail(thumbnail, entry_limit());
    // The record keeps a thousand of these: no spare room behind the bytes it counts.
    EXPECT_EQ(png.capacity(), png.size());
    const QImage back = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(back.width(), 480);
    ASSERT_EQ(back.height(), 340);
    bool equal = true;
    for (int y = 0; y < back.height(); ++y) {
        equal = equal && std::equal(back.constScanLine(y), back.constScanLine(y) + back.width(),
                                    thumbnail.pixels.begin() + y * back.width());
    }
    EXPECT_TRUE(equal);
    // Pure noise, the worst a page can be: still within the limit, and still a picture.
    const QByteArray noisy = encode_thumbnail(make_thumbnail(noise_frame(480, 340, 2, 128, 60.0)), entry_limit());
    EXPECT_LE(static_cast<std::size_t>(noisy.size()), entry_limit());
    EXPECT_EQ(noisy.capacity(), noisy.size());
    EXPECT_GT(QImage::fromData(noisy, "PNG").width(), 16);
}

TEST(ZeroRecord, ABusyScanKeepsItsShadingPrintAndFaintMarksWithinTheLimit)
{
    // A scan too noisy to fit as it is: paper shaded from 226 to 250 across, print,
    // and one faint pencil stroke, which the teacher checking the record must see.
    for (const double sigma : {1.5, 2.5, 4.0}) {
        constexpr int width = 480;
        constexpr int height = 340;
        std::mt19937 random(static_cast<unsigned>(sigma * 10));
        std::normal_distribution<double> noise(0.0, sigma);
        GrayFrame frame{width, height, std::vector<std::uint8_t>(width * height)};
        const auto paper = [](int x) { return 226.0 + 24.0 * x / (width - 1); };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double v = paper(x) + noise(random);
                if (y % 40 == 20) {
                    v = 40;  // a printed line
                } else if (x >= 300 && x < 302 && y >= 60 && y < 300) {
                    v = paper(x) - 25;  // the pencil stroke
                }
                frame.pixels[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
        const Thumbnail thumbnail = make_thumbnail(frame);
        const QImage full = thumbnail_image(thumbnail);
        QByteArray raw;
        {
            QBuffer buffer(&raw);
            buffer.open(QIODevice::WriteOnly);
            full.save(&buffer, "PNG");
        }
        ASSERT_GT(static_cast<std::size_t>(raw.size()), entry_limit()) << "sigma " << sigma << ": it must not fit as it is";

        const QByteArray png = encode_thumbnail(thumbnail, entry_limit());
        EXPECT_LE(static_cast<std::size_t>(png.size()), entry_limit());
        const QImage back = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale8);
        ASSERT_GE(back.width(), width / 2) << "sigma " << sigma << ": still large enough to recognise the page";
        const double scale = static_cast<double>(back.width()) / width;
        // The shading is kept as a ramp: cut to a few levels, it would step by 17.
        std::vector<double> column(static_cast<std::size_t>(back.width()), 0.0);
        const int top = static_cast<int>(std::lround(25 * scale));
        const int bottom = static_cast<int>(std::lround(55 * scale));
        for (int x = 0; x < back.width(); ++x) {
            for (int y = top; y < bottom; ++y) {
                column[static_cast<std::size_t>(x)] += back.constScanLine(y)[x];
            }
            column[static_cast<std::size_t>(x)] /= bottom - top;
        }
        double steepest = 0;
        for (std::size_t x = 1; x < column.size(); ++x) {
            steepest = std::max(steepest, std::abs(column[x] - column[x - 1]));
        }
        EXPECT_LT(steepest, 4.0) << "sigma " << sigma << ": the shading shows steps";
        EXPECT_NEAR(column.front(), paper(0), 3.0) << "sigma " << sigma;
        EXPECT_NEAR(column.back(), paper(width - 1), 3.0) << "sigma " << sigma;
        // Print stays dark, the pencil stroke stays visible beside its paper.
        int darkest = 255;
        for (int y = static_cast<int>(18 * scale); y <= static_cast<int>(std::ceil(22 * scale)); ++y) {
            darkest = std::min<int>(darkest, back.constScanLine(y)[back.width() / 2]);
        }
        EXPECT_LT(darkest, 120) << "sigma " << sigma << ": the printed line";
        const int mid = static_cast<int>(std::lround(170 * scale));
        const int stroke = static_cast<int>(std::lround(301 * scale));
        const int beside = static_cast<int>(std::lround(320 * scale));
        EXPECT_LT(back.constScanLine(mid)[stroke] + 8, back.constScanLine(mid)[beside])
            << "sigma " << sigma << ": the pencil stroke";
    }
}

TEST(ZeroRecord, TheBoundHoldsTheMinimumWholeAndLetsTheOldestImagesGoPastIt)
{
    // A small budget with the same rule: 2,000 entries of at most entry_limit() each.
    const std::size_t budget = RECORD_MIN_ENTRIES * (entry_overhead() + 1500);
    ASSERT_EQ(entry_limit(budget), 1500u);
    ZeroRecord record(budget);
    std::vector<Thumbnail> pages;
    for (unsigned i = 0; i < 8; ++i) {
        pages.push_back(make_thumbnail(noise_frame(40, 56, i, 200, 30.0)));
    }
    for (int i = 1; i <= static_cast<int>(RECORD_MIN_ENTRIES); ++i) {
        record.add(ZeroEntry{1, i, QDateTime::currentDateTime(), {1, 2, 40, 56}, std::nullopt, {}, {}},
                   pages[static_cast<std::size_t>(i) % pages.size()]);
        ASSERT_LE(record.bytes(), budget);
    }
    EXPECT_EQ(record.entries().size(), RECORD_MIN_ENTRIES);
    EXPECT_TRUE(std::none_of(record.entries().begin(), record.entries().end(),
                             [](const ZeroEntry& e) { return e.png.isEmpty(); }));
    // Past it, entries stay and the oldest images go, no more of them than the bound needs.
    std::size_t largest = 0;
    for (const ZeroEntry& entry : record.entries()) {
        largest = std::max(largest, static_cast<std::size_t>(entry.png.size()));
    }
    int extra = 0;
    for (int after_first_drop = 0; after_first_drop < 500 && extra < 100000; ++extra) {
        record.add(ZeroEntry{2, extra + 1, QDateTime::currentDateTime(), {1, 2, 40, 56}, std::nullopt, {}, {}},
                   pages[static_cast<std::size_t>(extra) % pages.size()]);
        ASSERT_LE(record.bytes(), budget);
        after_first_drop += record.entries().front().png.isEmpty() ? 1 : 0;
    }
    EXPECT_EQ(record.entries().size(), RECORD_MIN_ENTRIES + static_cast<std::size_t>(extra));
    EXPECT_TRUE(record.entries().front().png.isEmpty());
    EXPECT_FALSE(record.entries().back().png.isEmpty());
    const auto with_images = std::count_if(record.entries().begin(), record.entries().end(),
                                           [](const ZeroEntry& e) { return !e.png.isEmpty(); });
    // An image goes only while the record is over its bound, so what is left is
    // within one image of it.
    const std::size_t overheads = record.entries().size() * entry_overhead();
    ASSERT_GT(budget, overheads + largest);
    EXPECT_GE(static_cast<std::size_t>(with_images), (budget - largest - overheads) / largest);
}

TEST(ZeroRecord, SavedIntoANewFolderEachTimeWithOnePngPerZeroAndTheCsv)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    ZeroRecord record;
    const QDateTime when(QDate(2026, 12, 25), QTime(13, 4, 11));
    GrayFrame page{60, 80, std::vector<std::uint8_t>(60 * 80, 240)};
    // A question's name may hold a comma or a quote; a page judged without a sample says so.
    record.add(ZeroEntry{1, 1, when, {10, 20, 60, 80}, ScreenPoint{700, 600}, {}, QStringLiteral("第17,18题\"乙\"")},
               make_thumbnail(page));
    page.pixels.assign(page.pixels.size(), 230);
    record.add(ZeroEntry{1, 2, when.addSecs(5), {10, 20, 60, 80}, std::nullopt, {}, {}}, make_thumbnail(page));

    EXPECT_EQ(record.unsaved(), 2u);
    const RecordSave first = save_record(record, parent.path(), when);
    const RecordSave second = save_record(record, parent.path(), when);
    ASSERT_TRUE(first.complete) << first.failure.toStdString();
    ASSERT_TRUE(second.complete) << second.failure.toStdString();
    EXPECT_NE(first.folder, second.folder);
    EXPECT_EQ(first.written, 3);
    EXPECT_TRUE(first.not_written.isEmpty());
    EXPECT_EQ(record.unsaved(), 2u) << "only the window knows which save went through";
    // The unfinished names are gone once each save is whole.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("空白卷记录_2026-12-25_13-04-11"),
                           QStringLiteral("空白卷记录_2026-12-25_13-04-11_2")}));
    for (const QString& folder : {first.folder, second.folder}) {
        QDir dir(folder);
        EXPECT_EQ(dir.entryList({QStringLiteral("*.png")}, QDir::Files).size(), 2) << folder.toStdString();
        EXPECT_TRUE(dir.entryList({QStringLiteral("*.png.*"), QStringLiteral("*.csv.*")}, QDir::Files).isEmpty())
            << "no file left half written";
        QFile csv(dir.filePath(QString::fromUtf8(RECORD_CSV_NAME)));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[1],
                  QStringLiteral("1,1,2026-12-25 13:04:11,10,20,60,80,700,600,第1次监控_第0001张.png,\"第17,18题\"\"乙\"\"\""));
        // No point: no click, and empty cells rather than a made-up one.
        EXPECT_EQ(lines[2], QStringLiteral("1,2,2026-12-25 13:04:16,10,20,60,80,,,第1次监控_第0002张.png,无"));
        const QImage image(dir.filePath(QStringLiteral("第1次监控_第0002张.png")));
        EXPECT_EQ(image.size(), QSize(60, 80));
        EXPECT_EQ(qGray(image.pixel(30, 40)), 230);
    }

    // Nowhere to go: nothing written, and the account says so file by file.
    const RecordSave nowhere = save_record(record, parent.filePath(QStringLiteral("missing")), when);
    EXPECT_FALSE(nowhere.complete);
    EXPECT_TRUE(nowhere.folder.isEmpty());
    EXPECT_EQ(nowhere.written, 0);
    EXPECT_EQ(nowhere.not_written, QStringList({QStringLiteral("第1次监控_第0001张.png"),
                                                QStringLiteral("第1次监控_第0002张.png"),
                                                QString::fromUtf8(RECORD_CSV_NAME)}));
    const QString text = save_failure_text(nowhere);
    for (const QString& part : {QStringLiteral("不存在"), QStringLiteral("图像 2 张"),
                                QStringLiteral("第1次监控_第0001张.png 至 第1次监控_第0002张.png"),
                                QStringLiteral("记录表 空白卷记录.csv"), QStringLiteral("已写入 0 个文件")}) {
        EXPECT_TRUE(text.contains(part)) << text.toStdString() << " lacks " << part.toStdString();
    }
}

TEST(ZeroRecord, UnsavedCountsTheZerosNoWholeSaveHolds)
{
    ZeroRecord record(64 * 1024);
    const GrayFrame page{8, 8, std::vector<std::uint8_t>(64, 240)};
    const auto add = [&record, &page](int number) {
        record.add(ZeroEntry{1, number, QDateTime::currentDateTime(), {0, 0, 8, 8}, std::nullopt, {}, {}},
                   make_thumbnail(page));
    };
    EXPECT_EQ(record.unsaved(), 0u);
    add(1);
    add(2);
    const std::uint64_t held = record.total_added();
    add(3);  // arrives while the save is written
    record.mark_saved(held);
    EXPECT_EQ(record.unsaved(), 1u);
    record.mark_saved(1);  // an older save that finished later changes nothing
    EXPECT_EQ(record.unsaved(), 1u);
    // Past the bound the oldest entries go, but their zeros still count.
    for (int i = 4; i < 4000; ++i) {
        add(i);
    }
    EXPECT_LT(record.entries().size(), 3999u);
    EXPECT_EQ(record.unsaved(), 3997u);
    record.mark_saved(record.total_added());
    EXPECT_EQ(record.unsaved(), 0u);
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
