#pragma once
// A DXF text file read back as its groups (code, value), and the entities
// the exports write, for checking a drawing by its content.
#include <QByteArray>
#include <QList>
#include <vector>

namespace testing_support {

struct DxfGroup {
    int code = -1;
    QByteArray value;
    friend bool operator==(const DxfGroup &, const DxfGroup &) = default;
};

// The groups of `bytes`; false when a line does not end in CR LF (the last
// one excepted) or a code line is no number or lacks its value line.
inline bool ParseDxf(const QByteArray &bytes, std::vector<DxfGroup> &groups)
{
    groups.clear();
    const QList<QByteArray> lines = bytes.split('\n');
    std::vector<QByteArray> values;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const bool last = i + 1 == lines.size();
        if (!last) {
            if (!line.endsWith('\r'))
                return false;
            line.chop(1);
        }
        values.push_back(line);
    }
    if (values.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < values.size(); i += 2) {
        bool ok = false;
        const int code = values[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
        groups.push_back({code, values[i + 1]});
    }
    return true;
}

// One entity (a group 0 and the groups up to the next group 0).
struct DxfEntity {
    QByteArray type;
    std::vector<DxfGroup> groups;
    QByteArray Value(int code) const
    {
        for (const DxfGroup &g : groups)
            if (g.code == code)
                return g.value;
        return {};
    }
    double Number(int code) const { return Value(code).toDouble(); }
};

inline std::vector<DxfEntity> DxfEntities(const std::vector<DxfGroup> &groups)
{
    std::vector<DxfEntity> entities;
    for (const DxfGroup &g : groups) {
        if (g.code == 0)
            entities.push_back({g.value, {}});
        else if (!entities.empty())
            entities.back().groups.push_back(g);
    }
    return entities;
}

inline std::vector<DxfEntity> DxfEntitiesOf(const std::vector<DxfEntity> &all, const char *type)
{
    std::vector<DxfEntity> out;
    for (const DxfEntity &e : all)
        if (e.type == type)
            out.push_back(e);
    return out;
}

} // namespace testing_support
