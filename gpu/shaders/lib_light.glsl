// Shared by the lighting programs.

// x^y with 0^0 = 1, so a zero weight times the highlight stays zero.
float pow0(float x, float y) {
  return x > 0.0 ? pow(x, y) : float(y == 0.0);
}
