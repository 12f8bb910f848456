#version 450
// The vertex stage of the transparency stage's full-screen passes: one triangle over the
// viewport (corner v has uv ((v >> 1), (v & 1)) × 2), no vertex buffer. The instance index
// reaches the fragment stage unchanged: the group passes carry their group state word in it.

layout(location = 0) flat out uint instance_word;

void vert_main() {
    uint v = uint(gl_VertexIndex);
    vec2 uv = vec2(float(v >> 1), float(v & 1u)) * 2.0;
    gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
    instance_word = uint(gl_InstanceIndex);
}
