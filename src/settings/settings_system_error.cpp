#include "settings/settings_system_error.h"

#include <cerrno>
#include <utility>

namespace blankwatch {

std::string system_error_cause(int error_number)
{
    static const std::pair<int, const char*> causes[] = {
        {EACCES, "没有权限"},
        {EPERM, "没有权限"},
        {ENOENT, "文件或文件夹不存在"},
        {ENOTDIR, "路径中有一部分不是文件夹"},
        {EISDIR, "它是一个文件夹，不是文件"},
        {ENOSPC, "磁盘已满"},
#ifdef EDQUOT
        {EDQUOT, "超出了磁盘配额"},
#endif
        {EROFS, "它所在的磁盘只能读取，不能写入"},
        {EIO, "读写磁盘时出错"},
        {ENAMETOOLONG, "路径太长"},
#ifdef ELOOP
        {ELOOP, "符号链接的层数过多，可能形成了循环"},
#endif
        {EMFILE, "打开的文件太多"},
        {ENFILE, "打开的文件太多"},
        {ENOMEM, "内存不足"},
        {EBUSY, "文件正被占用"},
#ifdef ETXTBSY
        {ETXTBSY, "文件正被占用"},
#endif
    };
    for (const auto& [number, cause] : causes) {
        if (number == error_number) {
            return cause;
        }
    }
    return "系统错误 " + std::to_string(error_number);
}

}  // namespace blankwatch
