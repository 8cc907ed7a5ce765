#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "app/qt_translations.h"

using namespace blankwatch;

namespace {

// Loaded once, the way start-up does, for every test below.
class QtTranslations : public testing::Test {
protected:
    static void SetUpTestSuite() { loaded = install_qt_translations(*QCoreApplication::instance()); }
    static bool loaded;
};
bool QtTranslations::loaded = false;

TEST_F(QtTranslations, StandardButtonsOfMessageBoxesReadChinese)
{
    ASSERT_TRUE(loaded) << "Qt's Simplified Chinese translations were not found";
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {
        {QMessageBox::Ok, "确定"},
        {QMessageBox::Cancel, "取消"},
        {QMessageBox::Yes, "是(Y)"},
        {QMessageBox::No, "否(N)"},
    };
    QMessageBox box(QMessageBox::Warning, QStringLiteral("试卷空白监控系统"), QStringLiteral("测试"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    for (const auto& c : cases) {
        QAbstractButton* button = box.button(c.button);
        ASSERT_NE(button, nullptr);
        // "&" marks the mnemonic letter; it is not shown.
        EXPECT_EQ(button->text().remove(QLatin1Char('&')).toStdString(), c.text);
    }
}

TEST_F(QtTranslations, FileDialogOfTheExamplesReadsChinese)
{
    ASSERT_TRUE(loaded);
    QFileDialog dialog(nullptr, QStringLiteral("保存空白样例"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton* button : buttons->buttons()) {
        texts << button->text().remove(QLatin1Char('&'));
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("保存(S)"))) << texts.join(QLatin1Char(',')).toStdString();
}

}  // namespace
