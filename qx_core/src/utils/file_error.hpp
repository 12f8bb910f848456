#pragma once
// The error of one operation on one of the program's own files (settings, window state,
// recent files, log).

#include <string>
#include <system_error>

namespace qx::core::utils {

enum class FileErrorKind {
    PathNotFound,       // the file's path is unknown (no data folder)
    NoParentDirectory,  // the path has no parent folder to create
    Io,                 // the operating system refused an operation
    Deserialization,    // the TOML text does not hold a valid record
    Serialization,      // the record cannot be written as TOML
};

struct FileError {
    FileErrorKind kind = FileErrorKind::Io;
    std::error_code code;  // Io only: the operating system's error
    std::string detail;    // Io: the error's text; the TOML variants: the reader's or writer's text

    static FileError path_not_found() { return {FileErrorKind::PathNotFound, {}, {}}; }
    static FileError no_parent_directory() { return {FileErrorKind::NoParentDirectory, {}, {}}; }
    static FileError io(std::error_code code) { return {FileErrorKind::Io, code, code.message()}; }
    static FileError io(std::error_code code, std::string text) {
        return {FileErrorKind::Io, code, std::move(text)};
    }
    static FileError deserialization(std::string text) {
        return {FileErrorKind::Deserialization, {}, std::move(text)};
    }
    static FileError serialization(std::string text) {
        return {FileErrorKind::Serialization, {}, std::move(text)};
    }

    // Whether this is the operating system's "no such file" error.
    bool is_not_found() const {
        return kind == FileErrorKind::Io && code == std::errc::no_such_file_or_directory;
    }

    // The form printed in the log: "Could not find path", "(IO) ...", "(Deserialization) ...".
    std::string text() const;
};

}  // namespace qx::core::utils
