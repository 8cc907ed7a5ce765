#include <string>

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "app/settings.h"
#include "platform/console.h"

namespace blankwatch {

namespace {

constexpr const char* SAVE_FAILED = "0分坐标未能保存到 config.json，文件保持原样：";

[[noreturn]] void fail_save(const std::string& cause)
{
    throw SettingsError(SAVE_FAILED + cause);
}

std::string qt_reason(const QSaveFile& file)
{
    const QString reason = file.errorString();
    return reason.isEmpty() ? std::string() : "（" + reason.toStdString() + "）";
}

// The file the bytes go to: a config.json that is a symbolic link stays a
// link, and what it points at is replaced instead.
QString final_file_path()
{
    QFileInfo info(QString::fromUtf8(SETTINGS_FILE_NAME));
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == 40) {
            fail_save("符号链接的层数过多，可能形成了循环");
        }
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

}  // namespace

void save_zero_score_position(const ScreenPoint& point)
{
    // Read again from disk, so edits made while the program ran survive.
    SettingsJson settings;
    try {
        settings = load_settings();
    } catch (const SettingsError& error) {
        throw SettingsError(std::string("0分坐标未能保存：") + error.what());
    }
    if (!settings.is_object()) {
        fail_save("文件的内容不是一个 JSON 对象");
    }
    settings["ZERO_SCORE_POSITION"] = SettingsJson::array({point.x, point.y});
    const std::string text = format_settings(settings, native_line_break());

    // A temporary file in the same folder, renamed over the old one only when
    // every byte is known to be on disk: a failed write never leaves a
    // truncated config.json behind.
    const QString path = final_file_path();
    QSaveFile file(path);
    // Unbuffered, so a full disk shows up in write() itself: with Qt's buffer
    // in between, commit() was seen to succeed after a failed write and leave
    // an empty file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail_save("无法在它所在的文件夹中创建临时文件" + qt_reason(file));
    }
    const auto size = static_cast<qint64>(text.size());
    const qint64 written = file.write(text.data(), size);
    if (written != size) {
        const std::string reason = qt_reason(file);
        file.cancelWriting();
        fail_save("写入失败，磁盘可能已满" + reason);
    }
    if (!file.flush()) {
        const std::string reason = qt_reason(file);
        file.cancelWriting();
        fail_save("写入失败，磁盘可能已满" + reason);
    }
    if (!file.commit()) {
        fail_save("无法替换原文件" + qt_reason(file));
    }
}

}  // namespace blankwatch
