// The library of saved questions on real files: what is saved comes back pixel
// for pixel and judges the same pages the same way after a restart; what can't
// be used (another region, another scale, a damaged or foreign file, a folder
// that can't be written) is refused with the reason and never stops the rest.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "app/monitoring_app.h"
#include "decision/banded_rule.h"
#include "decision/blank_sample.h"
#include "decision/question_choice.h"
#include "printed_pages.h"
#include "samples/sample_library.h"

using namespace blankwatch;
using namespace printed_pages;

namespace {

const BlankRule SHIPPED{0.97, 12, 0.18};

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

SavedQuestion question_of(const Generator& generator, const QString& name, std::vector<int> pages)
{
    SavedQuestion question;
    question.name = name;
    const Session& session = generator.session();
    question.frame = SampleFrame{QSize(session.width, session.height), 1.0};
    // A second apart, as a teacher adds them.
    const QDateTime first(QDate(2027, 1, 4), QTime(8, 1, 2));
    for (int page : pages) {
        question.images.push_back(SampleImage{generator.page(page), first.addSecs(page)});
    }
    return question;
}

// The verdicts of the shipped rule with the sample on a seeded set: blank pages
// and sparse answers of the question.
std::vector<bool> verdicts(const BlankSample& sample, const Generator& generator)
{
    BlankDetector detector(SHIPPED);
    std::vector<bool> out;
    const std::vector<Written> answers = sparse_answers();
    for (int page = 10; page < 22; ++page) {
        out.push_back(is_blank_page(generator.page(page), &sample, detector));
    }
    for (std::size_t i = 0; i < answers.size(); i += 17) {
        out.push_back(is_blank_page(generator.page(static_cast<int>(30 + i), &answers[i]), &sample, detector));
    }
    return out;
}

}  // namespace

TEST(SampleLibrary, AQuestionSavedComesBackWholeAndJudgesTheSamePagesTheSameAfterARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString where = QDir(folder.path()).filePath(QStringLiteral("samples"));
    Session session;
    session.layout = Layout::underlines;
    session.seed = 4101;
    const Generator generator(session);
    const SavedQuestion saved = question_of(generator, QStringLiteral("第17题"), {1, 2, 3});
    Session other_session = session;
    other_session.layout = Layout::stem;
    const SavedQuestion other = question_of(Generator(other_session), QStringLiteral("第18题/乙"), {1});

    const std::vector<bool> before = verdicts(*make_blank_sample(saved.images), generator);
    SampleLibrary(where).save(saved);
    SampleLibrary(where).save(other);

    // A new run: nothing but the folder is left of the first.
    const LibraryContents contents = SampleLibrary(where).load();
    EXPECT_TRUE(contents.skipped.empty()) << skipped_text(contents.skipped).toStdString();
    ASSERT_EQ(contents.questions.size(), 2u);
    const SavedQuestion& back = contents.questions[0];
    EXPECT_EQ(back.name, saved.name);
    EXPECT_EQ(back.frame.size, saved.frame.size);
    EXPECT_DOUBLE_EQ(back.frame.scale, saved.frame.scale);
    ASSERT_EQ(back.images.size(), saved.images.size());
    for (std::size_t i = 0; i < back.images.size(); ++i) {
        EXPECT_EQ(back.images[i].added, saved.images[i].added) << i;
        ASSERT_EQ(back.images[i].gray.size(), saved.images[i].gray.size());
        EXPECT_EQ(cv::norm(back.images[i].gray, saved.images[i].gray, cv::NORM_INF), 0.0) << "page " << i << " is lossless";
    }
    EXPECT_EQ(contents.questions[1].name, other.name);
    EXPECT_EQ(verdicts(*make_blank_sample(back.images), generator), before);
    // Blank pages did pass with it: the verdicts compared are not all "not blank".
    EXPECT_GE(std::count(before.begin(), before.begin() + 12, true), 6);

    // Saved again under the same name: replaced, not doubled; deleted: gone.
    SavedQuestion fewer = saved;
    fewer.images.resize(1);
    SampleLibrary(where).save(fewer);
    ASSERT_EQ(SampleLibrary(where).load().questions.size(), 2u);
    EXPECT_EQ(SampleLibrary(where).load().questions[0].images.size(), 1u);
    SampleLibrary(where).remove(QStringLiteral("第18题/乙"));
    const LibraryContents left = SampleLibrary(where).load();
    ASSERT_EQ(left.questions.size(), 1u);
    EXPECT_EQ(left.questions[0].name, saved.name);
    EXPECT_THROW(SampleLibrary(where).remove(QStringLiteral("第18题/乙")), SampleLibraryError);
    EXPECT_EQ(QDir(where).entryList(QDir::Files).size(), 1) << "no temporary file is left behind";
}

// Over 80 lines: one table of unusable files, each with the reason it must name.
TEST(SampleLibrary, WhatCannotBeUsedIsRefusedWithTheReasonAndTheRestIsRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    Session session;
    session.layout = Layout::header;
    session.width = 320;
    session.height = 200;
    const Generator generator(session);
    const SavedQuestion good = question_of(generator, QStringLiteral("第3题"), {1, 2});
    SampleLibrary(folder.path()).save(good);
    const QByteArray bytes = read_all(dir.filePath(QStringLiteral("第3题.json")));
    ASSERT_FALSE(bytes.isEmpty());

    QByteArray text_as_image = bytes;
    const QByteArray png_key = "\"png\": \"";
    const qsizetype at = text_as_image.indexOf(png_key) + png_key.size();
    text_as_image.replace(at, text_as_image.indexOf('"', at) - at, QByteArray("这不是图像").toBase64());
    QByteArray wrong_size = bytes;
    wrong_size.replace("\"width\": 320", "\"width\": 321");
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::white);

    struct Case {
        const char* file;
        QByteArray bytes;
        const char* reason;  // part of the note
    };
    const std::vector<Case> files = {
        {"cut.json", bytes.left(bytes.size() / 2), "不是完整的样本文件"},
        {"text.json", text_as_image, "不是 PNG 图像"},
        {"size.json", wrong_size, "大小与记下的区域不同"},
        {"other.json", "{\"kind\": \"something else\", \"version\": 1}", "不是本程序的样本文件"},
        {"later.json", QByteArray(bytes).replace("\"version\": 1", "\"version\": 2"), "另一版本"},
        {"notes.txt", "第3题的说明", "不是样本文件"},
    };
    for (const Case& c : files) {
        write_all(dir.filePath(QString::fromLatin1(c.file)), c.bytes);
    }
    photo.save(dir.filePath(QStringLiteral("page.png")));

    const LibraryContents contents = SampleLibrary(folder.path()).load();
    ASSERT_EQ(contents.questions.size(), 1u);
    EXPECT_EQ(contents.questions[0].name, good.name);
    ASSERT_EQ(contents.skipped.size(), files.size() + 1);
    for (const Case& c : files) {
        const auto skipped = std::find_if(contents.skipped.begin(), contents.skipped.end(),
                                          [&](const SkippedFile& s) { return s.file == QString::fromLatin1(c.file); });
        ASSERT_NE(skipped, contents.skipped.end()) << c.file;
        EXPECT_TRUE(skipped->reason.contains(QString::fromUtf8(c.reason)))
            << c.file << ": " << skipped->reason.toStdString();
    }
    EXPECT_TRUE(skipped_text(contents.skipped).contains(QStringLiteral("page.png")));

    // Another region, another scale: shown, but refused with the reason.
    struct Frame {
        SampleFrame current;
        const char* reason;  // empty: fits
    };
    const std::vector<Frame> frames = {
        {{QSize(320, 200), 1.0}, ""},
        {{QSize(320, 200), 1.003}, ""},
        {{QSize(320, 201), 1.0}, "320×200 的区域上设置的，当前区域是 320×201"},
        {{QSize(640, 400), 2.0}, "320×200 的区域上设置的"},
        {{QSize(320, 200), 1.25}, "显示缩放 100% 时设置的，当前是 125%"},
    };
    for (const Frame& f : frames) {
        const std::optional<QString> refusal = frame_refusal(good.frame, f.current);
        if (*f.reason == '\0') {
            EXPECT_FALSE(refusal) << refusal.value_or(QString()).toStdString();
        } else {
            ASSERT_TRUE(refusal) << f.reason;
            EXPECT_TRUE(refusal->contains(QString::fromUtf8(f.reason))) << refusal->toStdString();
        }
    }

    // A folder that can't be written: where a file stands in its way, and (for
    // a user the system holds to permissions) one without write permission.
    // The save fails with the reason and the library stays as it was.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    write_all(blocked, "a file where the folder should be");
    EXPECT_THROW(SampleLibrary(blocked).save(good), SampleLibraryError);
    EXPECT_EQ(read_all(blocked), QByteArray("a file where the folder should be"));
    if (geteuid() != 0) {
        const QString locked = dir.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(locked));
        SampleLibrary(locked).save(good);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        SavedQuestion changed = good;
        changed.images.resize(1);
        EXPECT_THROW(SampleLibrary(locked).save(changed), SampleLibraryError);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(SampleLibrary(locked).load().questions.at(0).images.size(), 2u);
    }
    // Names the program refuses to save under.
    for (const QString& name : {QString(), QStringLiteral("  "), QStringLiteral(" 第3题"), QStringLiteral("第3\n题"),
                                QString(MOST_QUESTION_NAME + 1, QChar(u'题'))}) {
        SavedQuestion bad = good;
        bad.name = name;
        EXPECT_THROW(SampleLibrary(folder.path()).save(bad), SampleLibraryError) << name.toStdString();
    }
}

TEST(SampleLibrary, TheControlWindowListsEveryQuestionButLetsOnlyThoseOfTheRegionBeChosen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Session session;
    session.layout = Layout::ruled;
    session.width = 320;
    session.height = 200;
    const Generator generator(session);
    SampleLibrary library(folder.path());
    library.save(question_of(generator, QStringLiteral("第5题"), {1, 2}));
    Session larger = session;
    larger.width = 400;
    library.save(question_of(Generator(larger), QStringLiteral("第6题"), {1}));
    write_all(QDir(folder.path()).filePath(QStringLiteral("cut.json")), "{\"kind\":");

    auto state = std::make_shared<MonitorState>();
    state->SCREEN_REGION.set(ScreenRegion{0, 0, 320, 200});
    MonitoringApp window(state, WatchSettings{});
    window.set_sample_folder(folder.path());
    EXPECT_TRUE(window.status_label->text().contains(QStringLiteral("cut.json"))) << "the damaged file is named";

    ASSERT_EQ(window.question_list->count(), 3);
    auto* model = qobject_cast<QStandardItemModel*>(window.question_list->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->item(1)->isEnabled());
    EXPECT_FALSE(model->item(2)->isEnabled()) << "another region size can't be chosen";
    EXPECT_TRUE(window.question_list->itemData(2, Qt::ToolTipRole).toString().contains(QStringLiteral("400×200")));

    window.choose_question(1);
    EXPECT_EQ(state->BLANK_SAMPLE.get(), nullptr);
    EXPECT_TRUE(window.status_label->text().contains(QStringLiteral("不能选择题目“第6题”")));

    window.choose_question(0);
    const std::shared_ptr<const BlankSample> chosen = state->BLANK_SAMPLE.get();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(state->BLANK_SAMPLE_NAME.get().name, "第5题");
    EXPECT_EQ(state->BLANK_SAMPLE_NAME.get().sample.lock(), chosen);
    EXPECT_EQ(window.sample_label->text(), QStringLiteral("空白样本: 第5题，已设置 2 张（320×200）"));
    EXPECT_TRUE(window.save_question_btn->isEnabled());

    // The option hands the watch only the questions of this region.
    EXPECT_EQ(state->QUESTION_SAMPLES.get(), nullptr);
    window.set_auto_choose(true);
    EXPECT_TRUE(window.sample_label->text().contains(QStringLiteral("这个样本不用")));
    const std::shared_ptr<const QuestionSamples> offered = state->QUESTION_SAMPLES.get();
    ASSERT_NE(offered, nullptr);
    ASSERT_EQ(offered->size(), 1u);
    EXPECT_EQ(offered->at(0).name, "第5题");
    window.set_auto_choose(false);
    EXPECT_EQ(state->QUESTION_SAMPLES.get(), nullptr);
    EXPECT_EQ(window.sample_label->text(), QStringLiteral("空白样本: 第5题，已设置 2 张（320×200）"));

    window.clear_blank_sample();
    EXPECT_EQ(state->BLANK_SAMPLE.get(), nullptr);
    EXPECT_EQ(window.sample_label->text(), QStringLiteral("空白样本: 未设置"));
}

TEST(SampleLibrary, DeletingAQuestionAsksFirstAndKeepsItWhenTheTeacherSaysNo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Session session;
    session.layout = Layout::box;
    session.width = 320;
    session.height = 200;
    SampleLibrary(folder.path()).save(question_of(Generator(session), QStringLiteral("第7题"), {1}));
    auto state = std::make_shared<MonitorState>();
    state->SCREEN_REGION.set(ScreenRegion{0, 0, 320, 200});
    MonitoringApp window(state, WatchSettings{});
    window.set_sample_folder(folder.path());
    window.choose_question(0);
    ASSERT_EQ(window.question_list->currentIndex(), 1);
    ASSERT_TRUE(window.delete_question_btn->isEnabled());

    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString asked;
        // The question box is modal: answered from the event loop it runs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            asked = box->text();
            box->button(answer)->click();
        });
        window.delete_question();
        EXPECT_TRUE(asked.contains(QStringLiteral("第7题"))) << "asked: " << asked.toStdString();
        const std::size_t left = SampleLibrary(folder.path()).load().questions.size();
        EXPECT_EQ(left, answer == QMessageBox::No ? 1u : 0u);
    }
    // Still in force for this run, no longer under the deleted name.
    EXPECT_NE(state->BLANK_SAMPLE.get(), nullptr);
    EXPECT_EQ(window.sample_label->text(), QStringLiteral("空白样本: 已设置 1 张（320×200）"));
    EXPECT_EQ(window.question_list->count(), 1);
    EXPECT_FALSE(window.delete_question_btn->isEnabled());
}
