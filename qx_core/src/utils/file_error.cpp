/*
 * Words a file error for the log: the two path errors have fixed texts, the other kinds put a
 * prefix before the stored detail.
 */
#include "utils/file_error.hpp"

namespace qx::core::utils {

std::string FileError::text() const {
    switch (kind) {
        case FileErrorKind::PathNotFound:
            return "Could not find path";
        case FileErrorKind::NoParentDirectory:
            return "The path had no parent directory";
        case FileErrorKind::Io:
            return "(IO) " + detail;
        case FileErrorKind::Deserialization:
            return "(Deserialization) " + detail;
        case FileErrorKind::Serialization:
            return "(Serialization) " + detail;
    }
    // Reached only by a value outside the enumerators.
    return detail;
}

}  // namespace qx::core::utils
