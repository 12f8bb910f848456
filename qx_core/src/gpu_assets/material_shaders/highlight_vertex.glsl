#version 450
// Selection and search highlights: plain float positions at z = 0.

layout(set = 0, binding = 0) uniform View {
    mat4 view_proj;
};

layout(location = 0) in vec2 position;

void vert_main() {
    gl_Position = view_proj * vec4(position, 0.0, 1.0);
}
