#pragma once

// Records are plain data: every field has a getter named after it and a setter
// "set" + name. This declares both with the member and its default in one line.
// Leaves the class in the private section: put it after the public operations.
#define RECORD_FIELD(Type, Name, ...)                       \
public:                                                     \
    const Type& Name() const { return m_##Name; }           \
    void set##Name(const Type& value) { m_##Name = value; } \
                                                            \
private:                                                    \
    Type m_##Name{__VA_ARGS__};
