package com.tarvik.zembra.gradle;

import org.gradle.api.Plugin;
import org.gradle.api.Project;

/**
 * The plugin "com.tarvik.zembra": adds the task zembraBundle, which bundles
 * the jar of the project's jar task when the project has one.
 */
public class ZembraPlugin implements Plugin<Project> {
    @Override
    public void apply(Project project) {
        ZembraBundle bundle = project.getTasks().create("zembraBundle", ZembraBundle.class);
        bundle.setGroup("build");
        bundle.setDescription("Writes the single-file program of the application's jar with zembundle.");
        project.getPlugins().withId("java", plugin -> bundle.dependsOn("jar"));
    }
}
