/*
 * Builds failures and report texts. A trap's report counts the failure and hands its reporter one
 * finished text naming the trap's location and current step.
 */
#include "core/errortrap.h"

#include <new>

namespace tessarine {

// The UTF-8 copy is kept as a member, so the pointer that what() returns lives as long as the
// failure.
Failure::Failure(int number, QString description)
    : m_number(number)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

QString supportAddress()
{
    return QStringLiteral(TESSARINE_SUPPORT_EMAIL);
}

QString errorReportText(const QString &description, const QString &location, int step,
                        const QString &support)
{
    return description + QLatin1String("\r\n") + location + QLatin1String("at line ")
        + QString::number(step) + QLatin1String("\r\r")
        + QLatin1String("Please email screenshot of this message to ") + support;
}

ErrorTrap::ErrorTrap(QString location, ErrorReporter &reporter)
    : m_location(std::move(location))
    , m_reporter(reporter)
{
}

void ErrorTrap::report(const Failure &failure)
{
    ++m_failures;
    m_reporter.showErrorReport(errorReportText(failure.description(), m_location, m_step));
}

Failure ErrorTrap::fromStd(const std::exception &other)
{
    if (dynamic_cast<const std::bad_alloc *>(&other))
        return Failure(ErrorNumber::OutOfMemory, QStringLiteral("Out of memory"));
    return Failure(ErrorNumber::InvalidProcedureCall, QString::fromUtf8(other.what()));
}

} // namespace tessarine
