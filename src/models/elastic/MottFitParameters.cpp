#include "models/elastic/MottFitParameters.h"

// Parameters of the fitted Mott cross sections, one column per element: p0 … p7 of the angular
// distribution, then a and b of the total cross section. A column of zeros has not been fitted;
// the fitted-equation models then use the screened Rutherford forms for that element.
const std::array<MottFitColumn, MOTT_FIT_ELEMENTS> MOTT_FIT_PARAMETERS = {{
    {{-0.0118596, -0.00367177, -0.00335245, 1.0143, 0.671536, -0.43577, -0.166583, -2.26417, 2.4519,
      0.734357}},  // Z = 1
    {},            // Z = 2: not fitted yet
    {},            // Z = 3: not fitted yet
    {},            // Z = 4: not fitted yet
    {},            // Z = 5: not fitted yet
    {{0.0732596, 0.0360405, 0.000398604, 0.920785, -1.07404, 0.21025, -1.98752, -0.95397, 2.66064,
      1.27521}},  // Z = 6
    {},           // Z = 7: not fitted yet
    {},           // Z = 8: not fitted yet
    {},           // Z = 9: not fitted yet
    {},           // Z = 10: not fitted yet
    {},           // Z = 11: not fitted yet
    {},           // Z = 12: not fitted yet
    {{0.0163738, 0.0103891, -0.00129698, 0.793724, -0.110343, -0.112958, -0.699692, -2.4394,
      1.06224, 1.39137}},  // Z = 13
    {},                    // Z = 14: not fitted yet
    {},                    // Z = 15: not fitted yet
    {},                    // Z = 16: not fitted yet
    {},                    // Z = 17: not fitted yet
    {},                    // Z = 18: not fitted yet
    {},                    // Z = 19: not fitted yet
    {},                    // Z = 20: not fitted yet
    {},                    // Z = 21: not fitted yet
    {},                    // Z = 22: not fitted yet
    {},                    // Z = 23: not fitted yet
    {},                    // Z = 24: not fitted yet
    {},                    // Z = 25: not fitted yet
    {},                    // Z = 26: not fitted yet
    {},                    // Z = 27: not fitted yet
    {},                    // Z = 28: not fitted yet
    {{-0.197403, -0.0863314, -0.0034583, 0.900978, 4.66118, -1.89681, 4.64528, -7.28632, 0.337173,
      1.28093}},  // Z = 29
    {},           // Z = 30: not fitted yet
    {},           // Z = 31: not fitted yet
    {},           // Z = 32: not fitted yet
    {},           // Z = 33: not fitted yet
    {},           // Z = 34: not fitted yet
    {},           // Z = 35: not fitted yet
    {},           // Z = 36: not fitted yet
    {},           // Z = 37: not fitted yet
    {},           // Z = 38: not fitted yet
    {},           // Z = 39: not fitted yet
    {},           // Z = 40: not fitted yet
    {},           // Z = 41: not fitted yet
    {},           // Z = 42: not fitted yet
    {},           // Z = 43: not fitted yet
    {},           // Z = 44: not fitted yet
    {},           // Z = 45: not fitted yet
    {},           // Z = 46: not fitted yet
    {},           // Z = 47: not fitted yet
    {},           // Z = 48: not fitted yet
    {},           // Z = 49: not fitted yet
    {},           // Z = 50: not fitted yet
    {},           // Z = 51: not fitted yet
    {},           // Z = 52: not fitted yet
    {},           // Z = 53: not fitted yet
    {},           // Z = 54: not fitted yet
    {},           // Z = 55: not fitted yet
    {},           // Z = 56: not fitted yet
    {},           // Z = 57: not fitted yet
    {},           // Z = 58: not fitted yet
    {},           // Z = 59: not fitted yet
    {},           // Z = 60: not fitted yet
    {},           // Z = 61: not fitted yet
    {},           // Z = 62: not fitted yet
    {},           // Z = 63: not fitted yet
    {},           // Z = 64: not fitted yet
    {},           // Z = 65: not fitted yet
    {},           // Z = 66: not fitted yet
    {},           // Z = 67: not fitted yet
    {},           // Z = 68: not fitted yet
    {},           // Z = 69: not fitted yet
    {},           // Z = 70: not fitted yet
    {},           // Z = 71: not fitted yet
    {},           // Z = 72: not fitted yet
    {},           // Z = 73: not fitted yet
    {},           // Z = 74: not fitted yet
    {},           // Z = 75: not fitted yet
    {},           // Z = 76: not fitted yet
    {},           // Z = 77: not fitted yet
    {},           // Z = 78: not fitted yet
    {{-0.0113951, -0.0179441, 0.00331612, 0.669986, 1.34302, -0.248483, 0.575012, -4.10617, 0.11401,
      2.11523}},  // Z = 79
    {},           // Z = 80: not fitted yet
    {},           // Z = 81: not fitted yet
    {},           // Z = 82: not fitted yet
    {},           // Z = 83: not fitted yet
    {},           // Z = 84: not fitted yet
    {},           // Z = 85: not fitted yet
    {},           // Z = 86: not fitted yet
    {},           // Z = 87: not fitted yet
    {},           // Z = 88: not fitted yet
    {},           // Z = 89: not fitted yet
    {},           // Z = 90: not fitted yet
    {},           // Z = 91: not fitted yet
    {},           // Z = 92: not fitted yet
    {},           // Z = 93: not fitted yet
    {{0.0232879, -0.000657996, 0.00421639, 0.642327, 0.975115, -0.0224433, 0.0337762, -3.69149,
      0.085332, 2.38554}},  // Z = 94
}};

bool HasMottFit(int z) {
  return z >= 1 && z <= MOTT_FIT_ELEMENTS && MOTT_FIT_PARAMETERS[z - 1].values[9] != 0.0;
}
