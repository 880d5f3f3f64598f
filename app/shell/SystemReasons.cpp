/*
 * Picks the localized sentence for a failed file operation, from an errno value or from an image
 * file problem. Codes that mean the same to a reader share one text, and a code without a case is
 * shown by its number. The image function passes system failures on to the errno function, so both
 * word them alike.
 */
#include "shell/SystemReasons.h"

#include <cerrno>

#include "shell/RegisterLocalizations.h"

std::string systemReasonText(const LocalizedStrings& strings, int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return strings.text("reason_no_such_file", "the file or its folder does not exist");
        case EACCES:
        case EPERM:
            return strings.text("reason_no_permission", "permission denied");
        // A file larger than the process may write reads as a full disk too.
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return strings.text("reason_disk_full", "the disk is full");
        case EROFS:
            return strings.text("reason_read_only", "the disk can only be read");
        case EISDIR:
            return strings.text("reason_is_folder", "it is a folder");
        case ENAMETOOLONG:
            return strings.text("reason_name_too_long", "the name is too long");
        case EIO:
            return strings.text("reason_io", "the disk reports a read or write error");
        default:
            // EBUSY, for one, ends here and is named by its number, 16 on Linux.
            return strings.filled("reason_system", "system error %@", {std::to_string(code)});
    }
}

std::string imageFileProblemText(const LocalizedStrings& strings, const ImageFileProblem& problem) {
    using Kind = ImageFileProblem::Kind;
    switch (problem.kind) {
        case Kind::System:
            return systemReasonText(strings, problem.systemError);
        case Kind::NotAFile:
            return strings.text("reason_not_a_file", "it is no ordinary file");
        case Kind::Empty:
            return strings.text("reason_empty_file", "the file is empty");
        // The shift turns bytes into whole units of 1,048,576 and rounds down: 52,428,800 gives
        // 50, and a limit below one unit would read as 0.
        case Kind::TooLarge:
            return strings.filled("reason_file_too_large", "the file is larger than %@ MB",
                                  {std::to_string(problem.maxBytes >> 20)});
        case Kind::Damaged:
            return strings.text("reason_damaged_picture",
                                "the picture in it is damaged or incomplete");
        case Kind::NotAPicture:
        // None shares the final text, so ask only after a picture failed to load.
        case Kind::None:
            break;
    }
    return strings.text("reason_not_a_picture", "it is no JPEG or PNG picture that can be read");
}
