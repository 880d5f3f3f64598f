"""The test time scale of the Python test scripts. A limit only ends a
broken test, and a slow or busy machine (a sanitizer build, two cores)
stretches every limit by this factor.

ORVANTA_TEST_TIME_SCALE, unset for 1, is a positive decimal number up to
1000 (3, 2.5); a factor below 1 counts as 1. Anything else is refused with
an error naming the variable. The other readers keep the same rule:
testsupport/WaitUntil.h (C++), testsupport/time_scale.sh (shell),
cmake/OrvantaTimeScale.cmake (CTest).
"""

import os
import re

VARIABLE = 'ORVANTA_TEST_TIME_SCALE'
NUMBER = re.compile(r'[0-9]+(\.[0-9]+)?')


def time_scale(environ=os.environ):
    """The factor; ValueError for a value it cannot read."""
    text = environ.get(VARIABLE)
    if text is None:
        return 1.0
    if not NUMBER.fullmatch(text) or not 0 < float(text) <= 1000:
        raise ValueError(f"{VARIABLE} must be a positive decimal number up to 1000 "
                         f"(e.g. 3 or 2.5), not '{text}'")
    return max(float(text), 1.0)


def scaled(seconds, environ=os.environ):
    """SECONDS times the test time scale."""
    return seconds * time_scale(environ)
