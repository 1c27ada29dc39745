#pragma once
// The hourglass for the length of a scope: restored however the scope is left. A statement that
// runs long inside the scope gets a small window with "Cancelar" ("Cancel" in English) that
// stops it on the database (ORA-01013); the connection stays usable.

#include <memory>

namespace toolkit {

class HourGlass {
public:
    HourGlass();
    ~HourGlass();
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;

    // How long a statement runs before the cancel window shows, in milliseconds.
    static constexpr int kCancelAfterMs = 1000;

private:
    struct Wait;
    bool m_set = false;
    std::unique_ptr<Wait> m_wait;
};

// The interface language most recently activated by a language dispatcher (1 Portuguese,
// 2 Spanish, 3 English), for texts of the toolkit's own that belong to no form.
int interfaceLanguage();

}  // namespace toolkit
