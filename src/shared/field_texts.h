#pragma once
// Texts of the boxes that refuse what was typed into a dialog's field: every dialog of every
// program that refuses a field for the same reason says it in the same words.

inline constexpr char kNotANumberText[] = "请输入一个数字。";
inline constexpr char kNotAnIntegerText[] = "请输入一个整数。";
