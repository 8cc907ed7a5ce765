#include <cerrno>
#include <string>

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "settings/settings.h"
#include "settings/settings_system_error.h"
#include "platform/process.h"

namespace blankwatch {

namespace {

[[noreturn]] void fail_save(const std::string& cause)
{
    throw SettingsError("0分坐标未能保存到 " + settings_file_in_full() + "，文件保持原样：" + cause);
}

// The three steps of a save, named in the message before its cause.
enum class Step { create, write, replace };

const char* step_words(Step step)
{
    switch (step) {
    case Step::create:
        return "无法在它所在的文件夹中创建临时文件";
    case Step::write:
        return "写入新内容失败";
    case Step::replace:
        return "无法用新内容替换原文件";
    }
    return "保存失败";
}

// Qt's error strings are English, so the cause is told from the system's
// error number, the kind of Qt's error and what the file and folder allow.
[[noreturn]] void fail_step(Step step, QFileDevice::FileError kind, const QString& path, int error_number)
{
    const std::string step_failed = std::string(step_words(step)) + "：";
    if (error_number == ENOSPC || kind == QFileDevice::ResourceError) {
        fail_save(step_failed + "磁盘已满，放不下新的内容");
    }
    const QFileInfo target(path);
    const bool file_writable = !target.exists() || target.isWritable();
    if (!QFileInfo(target.absolutePath()).isWritable()) {
        fail_save(step_failed + "当前用户不能在这个文件夹中写入" + (file_writable ? "" : "，文件本身也不允许写入"));
    }
    if (!file_writable) {
        // Qt refuses to replace a file the user may not write, before any temporary file exists.
        fail_save("文件本身不允许写入（它是只读的，或当前用户没有写入它的权限）");
    }
    if (error_number != 0) {
        fail_save(step_failed + system_error_cause(error_number));
    }
    // Windows tells no error number here, and its folders' permissions are not
    // what the folder's attributes say: a folder under Program Files is the usual case.
    fail_save(step_failed + (step == Step::replace ? "改名时出错"
                                                   : "当前用户很可能不能在这个文件夹中写入（例如 Program Files 中的"
                                                     "文件夹）。" + settings_place_advice()));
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
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int error_number = errno;
        fail_step(Step::create, file.error(), path, error_number);
    }
    const auto size = static_cast<qint64>(text.size());
    errno = 0;
    if (file.write(text.data(), size) != size || !file.flush()) {
        const int error_number = errno;
        const QFileDevice::FileError kind = file.error();  // cancelWriting() replaces it
        file.cancelWriting();
        fail_step(Step::write, kind, path, error_number);
    }
    errno = 0;
    if (!file.commit()) {
        const int error_number = errno;
        fail_step(Step::replace, file.error(), path, error_number);
    }
}

}  // namespace blankwatch
