// A field that is set once and read only after that, as the protocol's hand-over requires.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace wifi_enroll {

// Guards a field against being read before it is set or set twice; either throws this logic_error
// naming the field.
class LateInitializationError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

template <typename T>
class SetOnce
{
public:
    explicit SetOnce(const char* name) : m_name(name) {}

    bool isSet() const { return m_value.has_value(); }

    void set(T value)
    {
        // Checked before the assignment, so a refused second set leaves the first value in place.
        if (m_value)
            throw LateInitializationError(std::string("Field '") + m_name
                                          + "' has already been initialized.");
        m_value = std::move(value);
    }

    // The reference points into this object and must not outlive it.
    const T& get() const
    {
        if (!m_value)
            throw LateInitializationError(std::string("Field '") + m_name
                                          + "' has not been initialized.");
        return *m_value;
    }

private:
    // Only the pointer is kept, so the name must outlive the field, as a string literal does.
    const char* m_name;
    std::optional<T> m_value;
};

} // namespace wifi_enroll
