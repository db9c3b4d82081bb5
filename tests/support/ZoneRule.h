// Puts the process in a time zone given as a POSIX rule (no zone files needed) for a test's
// lifetime, and the zone it had back afterwards.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class ZoneRule {
public:
    // The US eastern rule: clocks go on at 02:00 on 2027-03-14 and back at 02:00 on 2027-11-07.
    static constexpr const char *kEastern = "EST5EDT,M3.2.0,M11.1.0";

    explicit ZoneRule(const char *rule)
        : had_(qEnvironmentVariableIsSet("TZ"))
        , kept_(qgetenv("TZ"))
    {
        qputenv("TZ", rule);
        tzset();
    }
    ~ZoneRule()
    {
        if (had_)
            qputenv("TZ", kept_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneRule(const ZoneRule &) = delete;
    ZoneRule &operator=(const ZoneRule &) = delete;

private:
    bool had_;
    QByteArray kept_;
};
