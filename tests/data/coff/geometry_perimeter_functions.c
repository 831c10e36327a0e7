/* Computes a perimeter by doubling the summed sides, 3 and 4 giving 14, beside one global integer. */
int rectangle_perimeter(int width, int height) { return 2 * (width + height); }

/* The nonzero start value needs stored initialized data, not zero-filled space. */
int counter_value = 42;
