// Numbers as the part's texts and the run's report lines write them: "%f" and "%g" of the "C" locale.
#ifndef SPURWORK_NUMBER_TEXT_H
#define SPURWORK_NUMBER_TEXT_H

// The texts handed to the host are a file format of the part: they read the
// same whatever locale the host process has set (a host that has set a
// comma locale would otherwise be handed "12,500000"). Each routine writes
// exactly the bytes the C library's "%f" or "%g" writes in the "C" locale.

// "%f" of any double is at most 317 characters (309 integer digits, sign,
// point, six decimals); "%g" at most 13 ("-1.79769e+308").
const int SIX_DECIMAL_TEXT_SIZE = 320;
const int SIX_DIGIT_TEXT_SIZE = 16;

struct SixDecimalText {
    char text[SIX_DECIMAL_TEXT_SIZE];
};

struct SixDigitText {
    char text[SIX_DIGIT_TEXT_SIZE];
};

// The value with six decimals, as "%f": 12.5 gives "12.500000", 360 / 35
// "10.285714", and a value of 5e-7 or less "0.000000".
SixDecimalText six_decimal_text(double value);

// The value with six significant digits, as "%g": "0.5", "3e+09", "inf".
SixDigitText six_digit_text(double value);

// Whether a six-decimal text has no digit but 0 ("0.000000", "-0.000000"):
// a size written so names no size at all.
bool text_reads_zero(const SixDecimalText &number);

#endif
