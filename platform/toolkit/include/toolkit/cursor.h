#pragma once
// The hourglass for the length of a scope: restored however the scope is left.

namespace toolkit {

class HourGlass {
public:
    HourGlass();
    ~HourGlass();
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;

private:
    bool m_set = false;
};

}  // namespace toolkit
