/*
 * Runs the rain and the settled pile in Bullet, taking the drops, the planet's turn and the
 * sub-step plan from the same helpers as the ball world's scenes. Registration first points
 * Bullet's allocator at the counting hook; a benchmark then builds a scene, ticks it and reports
 * time and allocations per update. A tick adds the drops that are due, turns the planet, aims each
 * ball's gravity at the origin and steps the world.
 */
#include "bullet_benchmarks.hpp"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "allocations.hpp"
#include "physics/dynamics/marble_dynamics.hpp"
#include "physics/scenes.hpp"

// Declared by hand because allocations.hpp does not carry it; the signature must match the
// definition in allocations.cpp.
void* korvel_bench_counted_malloc(std::size_t n);

namespace korvel::bench {

namespace {

void* bullet_alloc(size_t n) { return korvel_bench_counted_malloc(n); }
void bullet_free(void* p) { std::free(p); }

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }

class BulletRain {
public:
    // The marbles fall with the sent marbles' attraction against the airborne drag.
    static constexpr float attraction = 120.0f;
    static constexpr float drag = 4.5f;

    explicit BulletRain(float frame_dt) {
        script_.dt = frame_dt;
        drops_ = test::rain_drops(script_);
        // The ball world cuts a slow frame into sub-steps; Bullet gets the same cut.
        plan_ = plan_sub_steps(frame_dt);
        // Bullet takes a plain function pointer, so the lambda captures nothing and finds the
        // scene through the world's user info. The scene must therefore stay at one address once
        // built.
        world_.setInternalTickCallback(
            [](btDynamicsWorld* world, btScalar) { ++static_cast<BulletRain*>(world->getWorldUserInfo())->internal_steps_; }, this);
        // No common gravity: tick() gives each ball its own pull towards the centre.
        world_.setGravity({0, 0, 0});
        btRigidBody::btRigidBodyConstructionInfo info(0, &planet_state_, &box_);
        planet_ = std::make_unique<btRigidBody>(info);
        // With mass 0 contacts cannot push the planet, and as a kinematic body it takes its pose
        // from planet_state_ when the world steps.
        planet_->setCollisionFlags(planet_->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A sleeping kinematic body would no longer follow its motion state.
        planet_->setActivationState(DISABLE_DEACTIVATION);
        planet_->setFriction(0.5f);
        world_.addRigidBody(planet_.get());
        sphere_.calculateLocalInertia(1.0f, inertia_);
    }
    // The world holds raw pointers to the bodies, and balls_ and planet_ are destroyed before
    // world_, so they have to be taken out first.
    ~BulletRain() {
        for (auto& b : balls_) world_.removeRigidBody(b.get());
        world_.removeRigidBody(planet_.get());
    }

    void tick() {
        // next_ only moves forward, so the drops must be sorted by tick; several due at once all
        // enter in this frame.
        while (next_ < drops_.size() && drops_[next_].tick <= tick_) {
            states_.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), bt(drops_[next_++].position))));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, states_.back().get(), &sphere_, inertia_);
            // Bullet's damping is the fraction of speed lost per second.
            info.m_linearDamping = 1.0f - std::exp(-drag);
            info.m_angularDamping = 0.5f;
            info.m_friction = 0.5f;
            info.m_restitution = 0.0f;
            balls_.push_back(std::make_unique<btRigidBody>(info));
            // The game's marbles never sleep; neither do these, so both engines do the same work.
            balls_.back()->setActivationState(DISABLE_DEACTIVATION);
            // Adding a body gives it the world's gravity, which is zero, so the pull has to be set
            // after this, in the loop below.
            world_.addRigidBody(balls_.back().get());
        }
        // tick_ goes up only at the end, so + 1 asks for the pose of the tick this frame leads to.
        Quat q = test::planet_turn(script_, tick_ + 1);
        planet_state_.setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w)));
        for (auto& b : balls_) {
            btVector3 p = b->getCenterOfMassPosition();
            btScalar l = p.length();
            // Scales the position to the length of the attraction and turns it inwards: at (0, 8,
            // 0) the factor is -120 / 8 = -15, giving (0, -120, 0). A ball at the centre has no
            // direction and gets no pull.
            b->setGravity(l > 1e-6f ? p * (-attraction / l) : btVector3(0, 0, 0));
        }
        // One step of exactly each sub-step's length (a variable step: no accumulator). Asked
        // for the whole frame with a fixed step, Bullet's accumulator rounds the frame's thirds
        // to two steps in some frames and drops what passes its cap.
        for (int k = 0; k < plan_.count; ++k) world_.stepSimulation(plan_.length, 0);
        ++tick_;
    }
    void run(int n) {
        for (int k = 0; k < n; ++k) tick();
    }
    int sub_steps() const { return plan_.count; }
    // The steps Bullet really took per frame, counted from its own tick callback.
    double steps_per_frame() const { return tick_ > 0 ? double(internal_steps_) / tick_ : 0.0; }

private:
    test::RainScript script_;
    SubStepPlan plan_;
    std::vector<test::Drop> drops_;
    std::size_t next_ = 0;
    int tick_ = 0;
    long internal_steps_ = 0;
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    // Declared after the four parts it points to, so it is built after them and destroyed before
    // them.
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    // Bullet takes half extents: this is a cube with sides of 5.
    btBoxShape box_{btVector3(2.5f, 2.5f, 2.5f)};
    btSphereShape sphere_{0.5f};
    btVector3 inertia_{0, 0, 0};
    btDefaultMotionState planet_state_;
    std::unique_ptr<btRigidBody> planet_;
    // Held by pointer so that growth of the vector does not move a state its body points to, and
    // declared before balls_ so that the bodies go first.
    std::vector<std::unique_ptr<btDefaultMotionState>> states_;
    std::vector<std::unique_ptr<btRigidBody>> balls_;
};

void report_bullet(benchmark::State& state, std::uint64_t allocated, double updates) {
    // An inverted rate is the time of one update: 600 updates in 0.3 s show as 0.5 ms.
    state.counters["update"] = benchmark::Counter(updates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/update"] = double(allocated) / updates;
}

void rain(benchmark::State& state, float frame_dt) {
    std::uint64_t allocated = 0;
    double updates = 0;
    int sub_steps = 0;
    double bullet_steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<BulletRain>(frame_dt);
        sub_steps = scene->sub_steps();
        // Read after the scene is built, so its setup allocations stay out of the count.
        std::uint64_t before = allocations();
        state.ResumeTiming();
        scene->run(600);
        state.PauseTiming();
        bullet_steps = scene->steps_per_frame();
        allocated += allocations() - before;
        updates += 600;
        scene.reset();
        state.ResumeTiming();
    }
    report_bullet(state, allocated, updates);
    state.counters["sub_steps"] = sub_steps;
    state.counters["bullet_steps"] = bullet_steps;
}

void pile(benchmark::State& state, float frame_dt) {
    BulletRain scene(frame_dt);
    // Untimed warm-up of the same length as the ball world's pile: 600 frames of rain and 300 to
    // settle.
    scene.run(900);
    std::uint64_t before = allocations();
    for (auto _ : state) scene.tick();
    report_bullet(state, allocations() - before, double(state.iterations()));
    state.counters["sub_steps"] = scene.sub_steps();
    state.counters["bullet_steps"] = scene.steps_per_frame();
}

}  // namespace

void register_bullet_benchmarks() {
    // Installed before a scene exists, so the counts cover Bullet's allocations from the first
    // one.
    btAlignedAllocSetCustom(bullet_alloc, bullet_free);
    for (const FrameRate& f : frame_rates) {
        const float dt = f.dt;
        benchmark::RegisterBenchmark(("Rain250_Bullet" + f.suffix).c_str(), [dt](benchmark::State& s) { rain(s, dt); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Pile250_Bullet" + f.suffix).c_str(), [dt](benchmark::State& s) { pile(s, dt); })
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace korvel::bench
