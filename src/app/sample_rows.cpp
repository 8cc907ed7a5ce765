// The control window's blank samples: the pages of the question in force, and
// the library of saved questions beside the settings file.
// Over 400 lines: the window's sample and question flows; they leave with its other flows for a controller.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/monitoring_app.h"
#include "app/status_strip.h"
#include "decision/blank_sample.h"
#include "decision/gray_image.h"
#include "decision/question_choice.h"
#include "overlays/screen_mapping.h"
#include "platform/process.h"

namespace blankwatch {

namespace {

QPushButton* secondary_button(const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("secondary", true);
    return button;
}

QHBoxLayout* secondary_row(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 4, 20, 4);
    row->setSpacing(10);
    layout->addLayout(row);
    return row;
}

QString auto_choose_text(bool on)
{
    return on ? QStringLiteral("自动选择题目：开") : QStringLiteral("自动选择题目：关");
}

}  // namespace

QString samples_text(int count, const QSize& size, const QString& name)
{
    if (count <= 0) {
        return QStringLiteral("空白样本: 未设置");
    }
    const QString set = QStringLiteral("已设置 %1 张（%2×%3）").arg(count).arg(size.width()).arg(size.height());
    return name.isEmpty() ? QStringLiteral("空白样本: ") + set : QStringLiteral("空白样本: %1，").arg(name) + set;
}

double display_scale_at(const ScreenRegion& region)
{
    const ScreenPoint centre = centre_of(region);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(to_logical(centre, *screen).toPoint())) {
            return screen->devicePixelRatio();
        }
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->devicePixelRatio() : 1.0;
}

std::shared_ptr<const BlankSample> make_blank_sample(const std::vector<SampleImage>& images)
{
    if (images.empty()) {
        return nullptr;
    }
    std::vector<cv::Mat> grays;
    for (const SampleImage& image : images) {
        grays.push_back(image.gray);
    }
    return std::make_shared<const BlankSample>(grays);
}

static_assert(MOST_SAMPLE_IMAGES == SAMPLE_MOST_PAGES, "the library keeps as many pages as a sample takes");

void MonitoringApp::setup_sample_rows(QVBoxLayout* layout)
{
    QHBoxLayout* take = secondary_row(layout);
    sample_btn = secondary_button(QStringLiteral("设为空白样本"), "sample_btn");
    add_sample_btn = secondary_button(QStringLiteral("添加空白样本"), "add_sample_btn");
    take->addWidget(sample_btn, 1);
    take->addWidget(add_sample_btn, 1);

    QHBoxLayout* keep = secondary_row(layout);
    clear_sample_btn = secondary_button(QStringLiteral("清除样本"), "clear_sample_btn");
    save_question_btn = secondary_button(QStringLiteral("保存为题目…"), "save_question_btn");
    keep->addWidget(clear_sample_btn, 1);
    keep->addWidget(save_question_btn, 1);

    sample_label = new QLabel(samples_text(0, {}, {}));
    sample_label->setObjectName(QStringLiteral("sample_label"));
    sample_label->setProperty("secondary", true);
    sample_label->setWordWrap(true);
    sample_label->setAlignment(Qt::AlignHCenter);
    auto* label_row = new QHBoxLayout;
    label_row->setContentsMargins(20, 4, 20, 4);
    label_row->addWidget(sample_label);
    layout->addLayout(label_row);

    QHBoxLayout* saved = secondary_row(layout);
    question_list = new QComboBox;
    question_list->setObjectName(QStringLiteral("question_list"));
    // Looks like the small buttons beside it.
    question_list->setStyleSheet(QStringLiteral(
        "QComboBox { background-color: white; color: #2e7d32; border: 1px solid #81c784; border-radius: 10px;"
        " padding: 5px; font-family: \"微软雅黑\"; font-size: 10pt; }"
        "QComboBox:disabled { background-color: #f0f0f0; color: #9a9a9a; border-color: #d6d6d6; }"));
    question_list->setToolTip(QStringLiteral("选择已保存的题目，把它的空白样本设为当前样本"));
    delete_question_btn = secondary_button(QStringLiteral("删除题目…"), "delete_question_btn");
    saved->addWidget(question_list, 1);
    saved->addWidget(delete_question_btn, 1);

    QHBoxLayout* option = secondary_row(layout);
    auto_choose_btn = secondary_button(auto_choose_text(false), "auto_choose_btn");
    auto_choose_btn->setCheckable(true);
    auto_choose_btn->setStyleSheet(QStringLiteral("QPushButton:checked { background-color: #c8e6c9; }"));
    auto_choose_btn->setToolTip(
        QStringLiteral("打开后，每一页用与它对得上的已保存题目的样本判断；对不上或同时对得上几个题目时不用样本"));
    option->addWidget(auto_choose_btn, 1);

    connect(sample_btn, &QPushButton::clicked, this, &MonitoringApp::set_blank_sample);
    connect(add_sample_btn, &QPushButton::clicked, this, &MonitoringApp::add_blank_sample);
    connect(clear_sample_btn, &QPushButton::clicked, this, &MonitoringApp::clear_blank_sample);
    connect(save_question_btn, &QPushButton::clicked, this, &MonitoringApp::save_question);
    connect(question_list, &QComboBox::activated, this, [this](int index) { choose_question(index - 1); });
    connect(question_list, &QComboBox::currentIndexChanged, this, [this] { update_sample_buttons(); });
    connect(delete_question_btn, &QPushButton::clicked, this, &MonitoringApp::delete_question);
    connect(auto_choose_btn, &QPushButton::toggled, this, &MonitoringApp::set_auto_choose);
    update_sample_buttons();
}

SampleFrame MonitoringApp::current_frame() const
{
    const ScreenRegion region = state->SCREEN_REGION.get();
    return SampleFrame{QSize(region.width, region.height), display_scale_at(region)};
}

std::optional<cv::Mat> MonitoringApp::capture_sample_page(const QString& failed_prefix)
{
    try {
        const QImage image = snapshot_without_us();
        const cv::Mat bgrx(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                           static_cast<std::size_t>(image.bytesPerLine()));
        return gray_from_bgrx(bgrx_view(bgrx));
    } catch (const std::exception& error) {
        print_error_line(error.what());
        show_status(failed_prefix + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void MonitoringApp::set_blank_sample()
{
    const SampleFrame frame = current_frame();
    std::optional<cv::Mat> page = capture_sample_page(QStringLiteral("没有设为空白样本："));
    if (!page) {
        return;
    }
    sample_images = {SampleImage{std::move(*page), QDateTime::currentDateTime()}};
    sample_frame = frame;
    sample_name.clear();
    apply_samples();
}

void MonitoringApp::add_blank_sample()
{
    if (sample_images.empty()) {
        set_blank_sample();
        return;
    }
    if (sample_images.size() >= static_cast<std::size_t>(MOST_SAMPLE_IMAGES)) {
        show_status(QStringLiteral("一个题目最多 %1 张空白样本：已经够了。").arg(MOST_SAMPLE_IMAGES));
        return;
    }
    const SampleFrame frame = current_frame();
    if (const std::optional<QString> refusal = frame_refusal(sample_frame, frame)) {
        show_status(QStringLiteral("没有添加空白样本：当前的样本") + *refusal +
                    QStringLiteral("。请点击“设为空白样本”重新开始。"));
        return;
    }
    std::optional<cv::Mat> page = capture_sample_page(QStringLiteral("没有添加空白样本："));
    if (!page) {
        return;
    }
    std::vector<SampleImage> more = sample_images;
    more.push_back(SampleImage{std::move(*page), QDateTime::currentDateTime()});
    // A page the first one can't be laid over would be left out of the sample.
    std::shared_ptr<const BlankSample> sample;
    try {
        sample = make_blank_sample(more);
        if (sample->pages() < static_cast<int>(more.size())) {
            show_status(QStringLiteral("没有添加空白样本：这一页与第一张空白样本对不上（不是同一题，或画面移动、缩放了）。"));
            return;
        }
    } catch (const std::exception& error) {
        print_error_line(error.what());
        show_status(QStringLiteral("没有添加空白样本：") + QString::fromUtf8(error.what()));
        return;
    }
    sample_images = std::move(more);
    apply_samples(std::move(sample));
}

void MonitoringApp::clear_blank_sample()
{
    sample_images.clear();
    sample_name.clear();
    apply_samples();
}

void MonitoringApp::apply_samples(std::shared_ptr<const BlankSample> sample)
{
    try {
        if (!sample) {
            sample = make_blank_sample(sample_images);
        }
    } catch (const std::exception& error) {
        print_error_line(error.what());
        show_status(QStringLiteral("空白样本无法使用：") + QString::fromUtf8(error.what()));
        sample_images.clear();
        sample_name.clear();
    }
    // The name first: read in between, it names no sample rather than the wrong one.
    state->BLANK_SAMPLE_NAME.set(SampleName{sample, sample_name.toStdString()});
    state->BLANK_SAMPLE.set(sample);
    const QString text = samples_text(static_cast<int>(sample_images.size()), sample_frame.size, sample_name);
    show_sample_label();
    print_line(text.toStdString());
    update_sample_buttons();
}

void MonitoringApp::show_sample_label()
{
    QString text = samples_text(static_cast<int>(sample_images.size()), sample_frame.size, sample_name);
    if (auto_choose && !sample_images.empty()) {
        text += QStringLiteral("\n（自动选择题目开着：每页用它对得上的已存题目，这个样本不用）");
    }
    sample_label->setText(text);
}

void MonitoringApp::update_sample_buttons()
{
    const bool any = !sample_images.empty();
    clear_sample_btn->setEnabled(any);
    save_question_btn->setEnabled(any);
    add_sample_btn->setEnabled(sample_images.size() < static_cast<std::size_t>(MOST_SAMPLE_IMAGES));
    add_sample_btn->setText(any ? QStringLiteral("添加空白样本（%1/%2）").arg(sample_images.size()).arg(MOST_SAMPLE_IMAGES)
                                : QStringLiteral("添加空白样本"));
    delete_question_btn->setEnabled(question_list->currentIndex() > 0);
}

void MonitoringApp::set_sample_folder(const QString& folder)
{
    library = SampleLibrary(folder);
    refresh_questions();
}

void MonitoringApp::refresh_questions()
{
    const LibraryContents contents = library.load();
    saved_questions = contents.questions;
    const SampleFrame frame = current_frame();

    const QSignalBlocker quiet(question_list);
    question_list->clear();
    question_list->addItem(saved_questions.empty() ? QStringLiteral("还没有保存的题目")
                                                   : QStringLiteral("已保存的题目（%1 个）").arg(saved_questions.size()));
    auto* model = qobject_cast<QStandardItemModel*>(question_list->model());
    for (const SavedQuestion& question : saved_questions) {
        const std::optional<QString> refusal = frame_refusal(question.frame, frame);
        const QString text = QStringLiteral("%1（%2 张）").arg(question.name).arg(question.images.size());
        question_list->addItem(refusal ? text + QStringLiteral("：不能用") : text);
        const int index = question_list->count() - 1;
        if (refusal) {
            question_list->setItemData(index, QStringLiteral("不能选择：") + *refusal + QStringLiteral("。"),
                                       Qt::ToolTipRole);
            if (model != nullptr) {
                model->item(index)->setEnabled(false);
            }
        }
    }
    select_question_in_list();
    if (!contents.skipped.empty()) {
        const QString note = skipped_text(contents.skipped);
        print_error_line(note.toStdString());
        show_status(note);
    }
    update_question_samples();
    update_sample_buttons();
}

void MonitoringApp::choose_question(int index)
{
    if (index < 0 || index >= static_cast<int>(saved_questions.size())) {
        return;
    }
    const SavedQuestion& question = saved_questions[static_cast<std::size_t>(index)];
    if (const std::optional<QString> refusal = frame_refusal(question.frame, current_frame())) {
        show_status(QStringLiteral("不能选择题目“%1”：").arg(question.name) + *refusal +
                    QStringLiteral("。样本只适用于同样大小的区域和同样的显示缩放。"));
        // The list goes back to the question in force.
        select_question_in_list();
        return;
    }
    sample_images = question.images;
    sample_frame = question.frame;
    sample_name = question.name;
    apply_samples();
    select_question_in_list();
    print_line("当前题目: " + sample_name.toStdString());
}

void MonitoringApp::select_question_in_list()
{
    int current = 0;
    for (std::size_t i = 0; i < saved_questions.size(); ++i) {
        if (!sample_name.isEmpty() && saved_questions[i].name == sample_name) {
            current = static_cast<int>(i) + 1;
        }
    }
    const QSignalBlocker quiet(question_list);
    question_list->setCurrentIndex(current);
    update_sample_buttons();
}

void MonitoringApp::save_question()
{
    if (sample_images.empty()) {
        show_status(QStringLiteral("还没有空白样本可以保存：请先点击“设为空白样本”。"));
        return;
    }
    bool accepted = false;
    const QString suggested = sample_name.isEmpty() ? unused_question_name(saved_questions) : sample_name;
    const QString name = QInputDialog::getText(this, QStringLiteral("保存为题目"),
                                               QStringLiteral("题目名称（例如“第17题”）："), QLineEdit::Normal,
                                               suggested, &accepted)
                             .trimmed();
    if (!accepted) {
        return;
    }
    if (const std::optional<QString> refusal = question_name_refusal(name)) {
        show_status(QStringLiteral("题目没有保存：") + *refusal);
        return;
    }
    const bool taken = std::any_of(saved_questions.begin(), saved_questions.end(),
                                   [&](const SavedQuestion& q) { return q.name == name; });
    if (taken && name != sample_name &&
        QMessageBox::question(this, QStringLiteral("保存为题目"),
                              QStringLiteral("题目“%1”已经保存过。要用当前的空白样本替换它吗？").arg(name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    try {
        library.save(SavedQuestion{name, sample_frame, sample_images, {}});
    } catch (const std::exception& error) {
        print_error_line(error.what());
        show_status(QStringLiteral("题目没有保存：") + QString::fromUtf8(error.what()));
        return;
    }
    sample_name = name;
    apply_samples();
    refresh_questions();
    print_line("已保存题目: " + name.toStdString());
}

void MonitoringApp::delete_question()
{
    const int index = question_list->currentIndex() - 1;
    if (index < 0 || index >= static_cast<int>(saved_questions.size())) {
        return;
    }
    const QString name = saved_questions[static_cast<std::size_t>(index)].name;
    if (QMessageBox::question(this, QStringLiteral("删除题目"),
                              QStringLiteral("要删除题目“%1”保存的空白样本吗？删除后无法恢复。").arg(name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    try {
        library.remove(name);
    } catch (const std::exception& error) {
        print_error_line(error.what());
        show_status(QStringLiteral("题目没有删除：") + QString::fromUtf8(error.what()));
        return;
    }
    // Still in force for this run, but no longer saved under that name.
    if (sample_name == name) {
        sample_name.clear();
        apply_samples();
    }
    refresh_questions();
    print_line("已删除题目: " + name.toStdString());
}

void MonitoringApp::set_auto_choose(bool on)
{
    auto_choose = on;
    if (auto_choose_btn->isChecked() != on) {
        const QSignalBlocker quiet(auto_choose_btn);
        auto_choose_btn->setChecked(on);
    }
    auto_choose_btn->setText(auto_choose_text(on));
    show_sample_label();
    update_question_samples();
}

void MonitoringApp::update_question_samples()
{
    if (!auto_choose) {
        state->QUESTION_SAMPLES.set(nullptr);
        return;
    }
    auto questions = std::make_shared<QuestionSamples>();
    const SampleFrame frame = current_frame();
    for (const SavedQuestion& question : saved_questions) {
        if (frame_refusal(question.frame, frame)) {
            continue;
        }
        try {
            questions->push_back(NamedSample{question.name.toStdString(), make_blank_sample(question.images)});
        } catch (const std::exception& error) {
            print_error_line(error.what());
            show_status(QStringLiteral("题目“%1”的样本无法使用：").arg(question.name) + QString::fromUtf8(error.what()));
        }
    }
    state->QUESTION_SAMPLES.set(std::move(questions));
}

}  // namespace blankwatch
