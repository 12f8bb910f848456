#version 450
// The material's colour, each byte divided by 255; the colour target blends it by its alpha.

layout(set = 1, binding = 0) uniform HighlightColor {
    vec4 input_color;
};

layout(location = 0) out vec4 out_color;

void frag_main() {
    out_color = input_color;
}
