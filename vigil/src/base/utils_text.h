// Text checks, conversions, clocks and the account check.
#pragma once
