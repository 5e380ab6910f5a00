#pragma once
// The program's run-time error model: an error has a number (signed 32-bit), a
// source and a description. Operations that fail unexpectedly throw AppError;
// handlers catch it and call ReportError or go on. Expected failures (a missing
// file, a wrong format) are returned texts, never AppError.

#include <QString>

#include <cstdint>
#include <exception>
#include <utility>

namespace app {

class AppError : public std::exception {
public:
    AppError(int32_t number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_what(QStringLiteral("%1: %2 (%3)").arg(m_number).arg(m_description, m_source).toStdString()) {}

    int32_t number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int32_t m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

// Well-known error numbers.
inline constexpr int32_t kErrFileNotFound = 53;
inline constexpr int32_t kErrPermissionDenied = 70;
inline constexpr int32_t kErrPathFileAccess = 75;
inline constexpr int32_t kErrPathNotFound = 76;
inline constexpr int32_t kErrDeviceIo = 57;
inline constexpr int32_t kErrCantCreateComponent = 339; // a component cannot be created

// Runs one step and swallows an AppError it raises ("ignore errors and go on").
// Returns false when the step failed. Never a catch-all around a whole operation.
template <typename Step>
bool IgnoreErrors(Step&& step)
{
    try {
        step();
        return true;
    } catch (const AppError&) {
        return false;
    }
}

} // namespace app
