#pragma once
// What a hostile neighbour plants under the name of a temporary file a write
// makes beside its target ("H1.dth.saving", "A1.txt.pending"): a link to a
// file of someone else's (the victim), or a named pipe. The pipe is held open
// by a reader that never waits, so a write that opens it (the fault these
// tests look for) neither hangs the test nor goes unseen.
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace testing_support {

class PlantedName {
public:
    enum Form { LinkToVictim, NamedPipe };
    static inline const std::vector<Form> Forms {LinkToVictim, NamedPipe};
    static const char *What(Form form) { return form == LinkToVictim ? "a link to another file" : "a named pipe"; }

    // Plants `form` as `name`; the victim of a link is `name` + ".victim".
    PlantedName(Form form, const QString &name);
    ~PlantedName();
    PlantedName(const PlantedName &) = delete;
    PlantedName &operator=(const PlantedName &) = delete;

    bool Planted() const { return planted_; }
    // What the write did to what was planted: "" when it left it alone (the
    // victim's bytes and permissions as they were, nothing sent into the pipe).
    std::string Damage() const;

private:
    Form form_;
    QByteArray name_;
    QByteArray victim_;
    unsigned victimMode_ = 0;
    int reader_ = -1;
    bool planted_ = false;
};

} // namespace testing_support
